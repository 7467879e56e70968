#pragma once

#include "gfx/AffineTransform.h"
#include "media/MediaType.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "media/Time.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora::media {

class AssetWriter;

// H.264 through x264. The size is the stored picture size; the bit rate an
// average in bits per second (nothing lets the encoder choose).
struct VideoOutputSettings {
    double width = 0;
    double height = 0;
    std::optional<float> averageBitRate;
    // x264 speed preset; "veryfast" keeps a waiting user's wait short at a
    // small cost in size for the same quality.
    std::string preset = "veryfast";
    // Frames between key frames at most; nothing leaves it to the encoder.
    std::optional<int> maxKeyFrameInterval;
    // The pictures are encoded in this format's range. Pictures appended in
    // it at the track's size go to the encoder without a copy; any other is
    // converted.
    PixelFormat pixelFormat = PixelFormat::NV12FullRange;
};

enum class AudioCodec { Aac, LinearPcmBigEndian16 };

struct AudioOutputSettings {
    AudioCodec codec = AudioCodec::Aac;
    // AAC carries 13 rates from 7350 to 96000 Hz; it takes any other at
    // 48000 Hz above 44100 Hz and at 44100 Hz up to it, the sound converted.
    int sampleRate = 44100;
    int channelCount = 2;
    // Bits per second for AAC; nothing lets the encoder choose.
    std::optional<int> bitRate;
};

// One track of the file an AssetWriter produces. Media are appended from one
// thread; encoding happens on the writer's own thread.
class AssetWriterInput {
public:
    static std::shared_ptr<AssetWriterInput> makeVideo(VideoOutputSettings settings);
    static std::shared_ptr<AssetWriterInput> makeAudio(AudioOutputSettings settings);

    MediaType mediaType() const { return mediaType_; }
    const VideoOutputSettings& videoSettings() const { return video_; }
    const AudioOutputSettings& audioSettings() const { return audio_; }

    // Written as the track's display matrix. Set before writing starts.
    void setTransform(const gfx::AffineTransform& transform) { transform_ = transform; }
    const gfx::AffineTransform& transform() const { return transform_; }
    void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }
    bool expectsMediaDataInRealTime() const { return realTime_; }

    // True while the writer is writing and this input's queue has room.
    bool isReadyForMoreMediaData() const;
    // Blocks until this input's queue has room; false at once, or as soon as
    // it happens, when the writer is not writing (failed, cancelled,
    // finishing, finished) or this input is finished.
    bool waitUntilReadyForMoreMediaData() const;
    // Audio: PCM sample buffers in presentation order. Video: sample buffers
    // holding pictures. False when the writer is not writing, has failed, or
    // the input is finished.
    bool appendSampleBuffer(const std::shared_ptr<SampleBuffer>& sample);
    // No more media for this input.
    void markAsFinished();

    AssetWriterInput(MediaType type, std::nullptr_t);

private:
    friend class AssetWriter;
    friend class AssetWriterInputPixelBufferAdaptor;
    bool appendPicture(std::shared_ptr<PixelBuffer> picture, Time presentationTime);

    MediaType mediaType_;
    VideoOutputSettings video_;
    AudioOutputSettings audio_;
    gfx::AffineTransform transform_;
    bool realTime_ = false;
    AssetWriter* writer_ = nullptr;
    int index_ = -1; // position among the writer's inputs
};

} // namespace lumora::media
