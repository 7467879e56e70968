#pragma once

#include "media/PixelBuffer.h"
#include "media/Time.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumora::media {

enum class SampleFormat { Float32, Int16 };

// Layout of PCM samples in a sample buffer.
struct PcmLayout {
    int sampleRate = 0;
    int channelCount = 0;
    SampleFormat sampleFormat = SampleFormat::Float32;
    // Interleaved: one plane with the channels' samples in turn; otherwise
    // one plane per channel.
    bool interleaved = true;

    int bytesPerSample() const { return sampleFormat == SampleFormat::Float32 ? 4 : 2; }
    friend bool operator==(const PcmLayout&, const PcmLayout&) = default;
};

// One unit of media with its timing: a decoded picture, a run of PCM frames,
// or one compressed sample when no decoding was asked for.
class SampleBuffer {
public:
    static std::shared_ptr<SampleBuffer> makeVideo(std::shared_ptr<PixelBuffer> image,
                                                   Time presentationTime, Time duration);
    static std::shared_ptr<SampleBuffer> makeAudio(PcmLayout format,
                                                   std::vector<std::vector<uint8_t>> planes,
                                                   int frameCount, Time presentationTime);
    static std::shared_ptr<SampleBuffer> makeCompressed(std::vector<uint8_t> data,
                                                        Time presentationTime, Time decodeTime,
                                                        Time duration, bool isSyncSample);

    Time presentationTimeStamp() const { return presentationTime_; }
    Time decodeTimeStamp() const { return decodeTime_; }
    Time duration() const { return duration_; }

    // Video: the picture; nothing for other samples.
    const std::shared_ptr<PixelBuffer>& imageBuffer() const { return image_; }

    // Audio: the PCM frames.
    const PcmLayout& audioFormat() const { return audioFormat_; }
    int frameCount() const { return frameCount_; }
    const std::vector<std::vector<uint8_t>>& planes() const { return planes_; }

    // Compressed samples: the bytes and whether decoding can start here.
    const std::vector<uint8_t>& data() const { return data_; }
    bool isSyncSample() const { return sync_; }

private:
    Time presentationTime_ = Time::invalid();
    Time decodeTime_ = Time::invalid();
    Time duration_ = Time::invalid();
    std::shared_ptr<PixelBuffer> image_;
    PcmLayout audioFormat_;
    int frameCount_ = 0;
    std::vector<std::vector<uint8_t>> planes_;
    std::vector<uint8_t> data_;
    bool sync_ = false;
};

} // namespace lumora::media
