#include "engine/SampleReversal.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/AudioFile.h"
#include "media/PcmBuffer.h"

#include <cstdint>
#include <limits>

namespace lumora {

using foundation::log;
using media::AudioFile;
using media::PcmBuffer;

bool reverseSamples(const PcmBuffer& input, PcmBuffer& output) {
    uint32_t n = input.frameLength();
    uint32_t channels = input.format().channelCount;
    if (output.format().channelCount != channels || !output.setFrameLength(n))
        return false;
    uint32_t inStride = input.stride();
    uint32_t outStride = output.stride();
    for (uint32_t c = 0; c < channels; ++c) {
        const float* from = input.floatChannelData(c);
        float* to = output.floatChannelData(c);
        for (uint32_t k = 0; k < n; ++k)
            to[size_t(k) * outStride] = from[size_t(n - 1 - k) * inStride];
    }
    return true;
}

std::optional<foundation::Url> reverseAudio(const foundation::Url& at,
                                            std::optional<double> pictureSeconds) {
    auto source = AudioFile::openForReading(at);
    if (!source) {
        log(source.error().description());
        return std::nullopt;
    }
    const media::AudioFormat format = source.value()->processingFormat();
    int64_t length = source.value()->length();
    if (length < 0 || length > int64_t(std::numeric_limits<uint32_t>::max())) {
        log("Could not reverse the audio: its length of " + std::to_string(length) +
            " frames is out of range");
        return std::nullopt;
    }
    if (pictureSeconds && double(length) > (*pictureSeconds + 1.0) * format.sampleRate) {
        log("Could not reverse the audio: its length of " + std::to_string(length) +
            " frames is longer than the picture's " + std::to_string(*pictureSeconds) + " s");
        return std::nullopt;
    }

    media::AudioSettings settings;
    settings.numberOfChannels = format.channelCount;
    settings.sampleRate = format.sampleRate;
    settings.linearPcmBitDepth = 16;
    settings.formatId = media::AudioSettings::formatMpeg4Aac;

    std::string folder = foundation::FileManager::defaultManager().temporaryDirectory().path();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    auto outputUrl = foundation::Url::fileUrl(folder + "/reverse.m4a");
    auto output = AudioFile::openForWriting(outputUrl, settings);
    if (!output) {
        log(output.error().description());
        return std::nullopt;
    }

    auto frames = static_cast<uint32_t>(length);
    auto inputBuffer = PcmBuffer::make(format, frames);
    auto outputBuffer = PcmBuffer::make(format, frames);
    if (!inputBuffer || !outputBuffer) {
        log("Could not reverse the audio: no memory for two buffers of " + std::to_string(length) +
            " frames");
        return std::nullopt;
    }

    if (auto read = source.value()->read(*inputBuffer); !read) {
        log(read.error().description());
        return std::nullopt;
    }
    reverseSamples(*inputBuffer, *outputBuffer);

    if (auto written = output.value()->write(*outputBuffer); !written) {
        log(written.error().description());
        return std::nullopt;
    }
    // The file is complete only once closed; a failure there is a failed write.
    if (auto closed = output.value()->close(); !closed) {
        log(closed.error().description());
        return std::nullopt;
    }
    return outputUrl;
}

} // namespace lumora
