#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <functional>

namespace lumora::media {
class ExportSession;
}

namespace lumora {

// The URL of the result, or why there is none: the export's error, or the
// reason nothing was exported. Either is in the debug log too.
using MergeCompletion = std::function<void(foundation::Result<foundation::Url>)>;

// Puts the video's picture, the audio file's sound cut to the video's length
// and the video's own sound (if any) together, each from its own track's
// beginning and placed at zero, exported at the highest
// quality as a network-optimised MPEG-4 movie to "newVideo.mp4" in
// Documents. The export is written beside that file, which it replaces only
// once complete, so a failure leaves an existing "newVideo.mp4" untouched.
// Returns once the export has started; the completion runs once, on the
// export's queue (or on the caller's thread when nothing could be exported).
void mergeVideoAndAudio(const foundation::Url& videoUrl, const foundation::Url& audioUrl,
                        bool shouldFlipHorizontally, MergeCompletion completion);

// Hands a finished export's result to the completion: the output URL when
// it completed, otherwise the session's error, after a line with it.
void reportExportResult(const media::ExportSession& session, const MergeCompletion& completion,
                        const foundation::Url& outputUrl);

} // namespace lumora
