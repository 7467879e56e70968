#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <functional>
#include <optional>

namespace lumora::media {
class ExportSession;
struct AudioBufferList;
} // namespace lumora::media

namespace lumora {

// One step of the conversion's loop: the reader delivers up to `frames`
// frames into the buffers and sets `frames` to what it delivered (0 at the
// end); the writer writes that many frames from the buffers.
using AudioFrameReader =
    std::function<foundation::Result<void>(uint32_t& frames, media::AudioBufferList&)>;
using AudioFrameWriter =
    std::function<foundation::Result<void>(uint32_t frames, const media::AudioBufferList&)>;

// Streams frames from the reader to the writer through one reused
// 32768-byte buffer, 16384 frames of 2 bytes at a time, until the reader
// delivers none. The first failed read or write ends it with that error.
[[nodiscard]] foundation::Result<void> transferAudio(const AudioFrameReader& read,
                                                     const AudioFrameWriter& write);

// Converts the audio file at inputURL into an AIFF file at outputURL holding
// signed 16-bit big-endian linear PCM, one channel, 44 100 Hz (mixed down and
// resampled as needed). Synchronous. A failed read or write fails the whole
// conversion and removes the unfinished file.
[[nodiscard]] foundation::Result<void> convertAudioFile(const foundation::Url& inputURL,
                                                        const foundation::Url& outputURL);

// What converts "out.m4a" into the AIFF file.
using AudioConverter =
    std::function<foundation::Result<void>(const foundation::Url&, const foundation::Url&)>;

// What follows the soundtrack export of an extraction, on the export's
// queue: "out.m4a" converted to "outAudio.mp3" (AIFF data) in the temporary
// folder, by `convert` (convertAudioFile when empty) into a file beside it that
// replaces it once complete. Its URL, or the failure after its line is in
// the debug log (an older "outAudio.mp3" then stays as it was).
[[nodiscard]] foundation::Result<foundation::Url>
convertExportedSoundtrack(const media::ExportSession& exporter, const foundation::Url& m4aURL,
                          const AudioConverter& convert = {});

// The whole extraction of a picked video's soundtrack: the first audio
// track copied into "out.m4a", then converted to "outAudio.mp3". The
// completion runs once: on the export's queue with the URL of
// "outAudio.mp3" or the failure after its line is in the debug log, or on
// a global queue when the export could not start. Takes its turn at the working files
// first, waiting on a global queue while another step holds them.
void extractSoundtrack(const std::optional<foundation::Url>& videoUrl,
                       std::function<void(foundation::Result<foundation::Url>)> completion);

// Whether the file has an audio track at all.
bool hasSoundtrack(const foundation::Url& videoUrl);

} // namespace lumora
