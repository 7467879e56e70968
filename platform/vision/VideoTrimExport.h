#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/Time.h"

#include <vector>

namespace lumora::vision {

// What the trimmer writes: the part of `source` from `start` (its first
// frame) up to `end` (not included), at most `maximumSeconds` long, turned
// upright and re-encoded to fit `boxWidth` by `boxHeight` with its aspect
// kept, sound included. Both times count from the clip's first picture, as
// the clip is shown, whatever time its file starts at.
struct VideoTrimRequest {
    foundation::Url source;
    media::Time start = media::Time::zero();
    media::Time end = media::Time::positiveInfinity();
    double maximumSeconds = 350;
    int boxWidth = 960;
    int boxHeight = 540;
    foundation::Url output;
};

// Decodes only what the range needs: it seeks to the key frame before
// `start`. Fails, leaving any file at the output as it was, when no picture
// lies in the range. Blocks; call it off the main thread.
[[nodiscard]] foundation::Result<foundation::Url>
exportTrimmedVideo(const VideoTrimRequest& request);

// The presentation times of the first video track's frames, in order, on
// the file's own time line (as the player and the thumbnailer take them);
// empty when the file has no readable video.
std::vector<media::Time> videoFrameTimes(const foundation::Url& source);

} // namespace lumora::vision
