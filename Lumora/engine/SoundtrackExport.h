#pragma once

#include "engine/CompositionExport.h"
#include "foundation/Error.h"
#include "foundation/Url.h"

#include <memory>

namespace lumora {

// Starts copying the video's first audio track, unchanged, into "out.m4a"
// in the temporary folder (an old file there is removed first): a one-track
// composition exported by passthrough as Apple M4A. A track M4A cannot
// carry as it is (anything but AAC and ALAC) is converted to AAC instead.
// The completion gets the ended session, once, on the session's own queue
// (CompositionExport::outcome reads its file). When the export cannot
// start, the logged reason and no completion. With `boundToPicture` the soundtrack
// ends where the last video track ends: a header that claims hours of sound
// under seconds of picture must not turn into hours of padding. Without it
// the soundtrack is taken whole, but it runs past what its samples hold
// only up to the picture's end (and a second more).
[[nodiscard]] foundation::Result<std::shared_ptr<media::ExportSession>>
exportSoundtrack(const foundation::Url& videoUrl, CompositionExport::Ended completion,
                 bool boundToPicture = false);

} // namespace lumora
