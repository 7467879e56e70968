#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/Time.h"

namespace lumora::media {

// What RangeExport writes: the pictures of the source's first video track
// shown from `start` up to `end` (not included), both counted from the
// track's first picture, turned as the track is displayed and scaled to fit
// `boxWidth` by `boxHeight` with the aspect kept; the first audio track over
// the same time, as AAC. The output is an MPEG-4 movie.
struct RangeExportSettings {
    foundation::Url source;
    Time start = Time::zero();
    Time end = Time::positiveInfinity();
    int boxWidth = 960;
    int boxHeight = 540;
    foundation::Url output;
};

// A quick re-encoded copy of part of a file, read through the same locked
// input as every other reader. Blocks; call it off the main thread.
class RangeExport {
public:
    // The output takes its name only once it is complete; a range that
    // holds no picture is a failure, and a file already at the output's
    // name stays as it was whenever the export fails.
    [[nodiscard]] static foundation::Result<void> write(const RangeExportSettings& settings);
};

} // namespace lumora::media
