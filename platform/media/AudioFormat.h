#pragma once

#include <cstdint>

namespace lumora::media {

// The format of PCM buffers and of an audio file's processing side: 32-bit
// float samples, one array per channel.
struct AudioFormat {
    double sampleRate = 0;
    uint32_t channelCount = 0;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Settings of an audio file opened for writing. Only MPEG-4 AAC is written;
// the bit depth is kept for callers that state it and matters to PCM only.
struct AudioSettings {
    static constexpr uint32_t formatMpeg4Aac = 1633772320; // 'aac '

    uint32_t numberOfChannels = 0;
    double sampleRate = 0;
    int linearPcmBitDepth = 16;
    uint32_t formatId = formatMpeg4Aac;
};

} // namespace lumora::media

#include <vector>

namespace lumora::media {

// A linear-PCM (or coded) stream described field by field, the way audio
// file services describe a file's or a client's data.
struct AudioStreamDescription {
    static constexpr uint32_t formatLinearPcm = 0x6C70636D; // 'lpcm'
    static constexpr uint32_t flagIsFloat = 1;
    static constexpr uint32_t flagIsBigEndian = 2;
    static constexpr uint32_t flagIsSignedInteger = 4;
    static constexpr uint32_t flagIsPacked = 8;
    static constexpr uint32_t flagIsNonInterleaved = 32;

    double sampleRate = 0;
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;

    friend bool operator==(const AudioStreamDescription&, const AudioStreamDescription&) = default;
};

// Memory that reads fill and writes take: interleaved samples of a number of
// channels. A read sets dataByteSize to what it delivered.
struct AudioBuffer {
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

struct AudioBufferList {
    std::vector<AudioBuffer> buffers;
};

} // namespace lumora::media
