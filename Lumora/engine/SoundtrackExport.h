#pragma once

#include "foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumora::media {
class ExportSession;
}

namespace lumora {

// Starts copying the video's first audio track, unchanged, into "out.m4a"
// in the temporary folder (an old file there is removed first): a one-track
// composition exported by passthrough as Apple M4A. A track M4A cannot
// carry as it is (anything but AAC and ALAC) is converted to AAC instead. The completion gets the
// session, once, on the session's own queue. Nothing (and no completion)
// after a logged failure to start. With `boundToPicture` the soundtrack
// ends where the last video track ends: a header that claims hours of sound
// under seconds of picture must not turn into hours of padding. Without it
// the soundtrack is taken whole, but it runs past what its samples hold
// only up to the picture's end (and a second more).
std::shared_ptr<media::ExportSession>
exportSoundtrack(const foundation::Url& videoUrl,
                 std::function<void(std::shared_ptr<media::ExportSession>)> completion,
                 bool boundToPicture = false);

// The soundtrack file of a finished export: its output URL when it
// completed, nothing otherwise.
std::optional<foundation::Url> exportedSoundtrack(const media::ExportSession& session);

} // namespace lumora
