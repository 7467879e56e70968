#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <functional>
#include <optional>

namespace lumora::media {
class ExportSession;
}

namespace lumora {

// Converts the audio file at inputURL into an AIFF file at outputURL holding
// signed 16-bit big-endian linear PCM, one channel, 44 100 Hz (mixed down and
// resampled as needed), streamed through one 32768-byte buffer. Synchronous;
// whether it succeeded.
bool convertAudio(const foundation::Url& inputURL, const foundation::Url& outputURL);

// What follows the soundtrack export of an extraction, on the export's
// queue: "out.m4a" converted to "outAudio.mp3" (AIFF data) in the temporary
// folder. Its URL, or nothing after a logged failure.
std::optional<foundation::Url> convertExportedSoundtrack(const media::ExportSession& exporter,
                                                         const foundation::Url& m4aURL);

// The whole extraction of a picked video's soundtrack: the first audio
// track copied into "out.m4a", then converted to "outAudio.mp3". The
// completion runs once: on the export's queue with the URL of
// "outAudio.mp3" or an error after a logged failure, or on the caller's
// thread when the export could not start.
void extractSoundtrack(const std::optional<foundation::Url>& videoUrl,
                       std::function<void(foundation::Result<foundation::Url>)> completion);

} // namespace lumora
