#pragma once

#include "foundation/Url.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

// Samples of a test sound: one array per channel.
using Channels = std::vector<std::vector<float>>;

// A sound of the given length whose sample k of channel c is f(c, k).
Channels makeSound(int channelCount, int frameCount, const std::function<float(int, int)>& f);
// A sine of `hertz` at `amplitude` on every channel.
Channels makeTone(int channelCount, int sampleRate, double seconds, double hertz,
                  double amplitude = 0.5);

// Lossless: 32-bit float WAV, exactly these samples.
bool writeWav(const foundation::Url& url, int sampleRate, const Channels& channels);
// Lossy: AAC in an M4A file, through the media module's writer.
bool writeM4a(const foundation::Url& url, int sampleRate, const Channels& channels);
// A WAV file whose audio track uses a codec nobody can decode (the samples
// are there, but no decoder knows the format tag).
bool writeUndecodableWav(const foundation::Url& url, int sampleRate, double seconds);
// Any bytes, for files that only pretend to be media.
bool writeBytes(const foundation::Url& url, const std::string& bytes);
// The first `keep` bytes of a file into another.
bool truncateCopy(const foundation::Url& from, const foundation::Url& to, size_t keep);

struct DecodedAudio {
    double sampleRate = 0;
    Channels channels;
    size_t frameCount() const { return channels.empty() ? 0 : channels[0].size(); }
};
// The whole first audio track of a file, decoded to float.
std::optional<DecodedAudio> decodeAudio(const foundation::Url& url);

// How many frames the file's first audio track gives when read as mono
// 16-bit at 44 100 Hz, as the audio result's conversion reads it (through
// ExtAudioFile); -1 when it cannot be read.
int64_t framesReadAsMono16(const foundation::Url& url);

// The payload of every packet of the file's first audio track, in file
// order: equal lists mean the audio was copied, not re-encoded.
std::vector<std::string> audioPackets(const foundation::Url& url);
// The codec of the file's first audio track ("aac", "pcm_f32le", ...).
std::string audioCodecName(const foundation::Url& url);

// The four-letter types of the file's top-level boxes, in order ("ftyp",
// "moov", "mdat", ...).
std::vector<std::string> topLevelBoxes(const foundation::Url& url);

// The header of an AIFF file, read from its FORM, COMM and SSND chunks.
struct AiffHeader {
    std::string formType; // "AIFF" or "AIFC"
    int channels = 0;
    uint32_t frames = 0;
    int bitsPerSample = 0;
    double sampleRate = 0;
    uint32_t soundBytes = 0;
    // The sample data as stored (big-endian).
    std::string sound;
};
std::optional<AiffHeader> readAiff(const foundation::Url& url);

// Root-mean-square level of consecutive windows of a channel.
std::vector<double> windowLevels(const std::vector<float>& samples, size_t window);

} // namespace lumora::testing
