#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <cstdint>
#include <optional>

namespace lumora::media {
class PcmBuffer;
}

namespace lumora {

// Output sample k of every channel becomes input sample N - 1 - k, N being
// the input's frame length; the output's frame length is set to N. Samples
// are copied, never mixed or scaled. False when the buffers' channel counts
// differ or the output cannot hold N frames.
bool reverseSamples(const media::PcmBuffer& input, media::PcmBuffer& output);

// Reads the audio file whole, reverses its samples in every channel and
// writes them as AAC, with the source's channel count and sample rate, to
// "reverse.m4a" in the temporary folder (overwritten in place). Runs on the
// caller's thread. The URL of "reverse.m4a", or nothing after a logged
// failure. With `pictureSeconds` a soundtrack whose header claims more
// than that length (and a second to spare) is refused before any memory is
// taken for it. The samples pass through a scratch file `blockFrames` at a
// time, so memory stays the same whatever the length.
std::optional<foundation::Url> reverseAudio(const foundation::Url& at,
                                            std::optional<double> pictureSeconds = std::nullopt,
                                            uint32_t blockFrames = 1u << 16);
// The same, with the logged line as the error on failure.
[[nodiscard]] foundation::Result<foundation::Url>
reverseAudioFile(const foundation::Url& at, std::optional<double> pictureSeconds = std::nullopt,
                 uint32_t blockFrames = 1u << 16);

} // namespace lumora
