#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"
#include "media/TimeRange.h"

#include <memory>

namespace lumora::media {

class AssetTrack;
class MediaInput;

// One track of a file read within a time range: its compressed packets as
// stored, or (when opened for decoding) its decoded frames in presentation
// order. Times are in the stream's time base.
class TrackDecoder {
public:
    [[nodiscard]] static foundation::Result<std::unique_ptr<TrackDecoder>>
    open(const AssetTrack& track, bool decode);
    ~TrackDecoder();

    AVRational timeBase() const { return stream_->time_base; }
    bool decodes() const { return codec_ != nullptr; }

    // Limits reading to a range and positions the file at its start.
    [[nodiscard]] foundation::Result<void> setRange(TimeRange range);
    bool beforeRange(int64_t pts) const { return pts != AV_NOPTS_VALUE && pts < rangeStart_; }
    bool pastRange(int64_t pts) const { return pts != AV_NOPTS_VALUE && pts >= rangeEnd_; }

    // The next packet of the track (owned by the decoder until the next
    // call), or nothing at the end of the file.
    [[nodiscard]] foundation::Result<AVPacket*> nextPacket();
    // The next decoded frame, or nothing once the decoder has run dry.
    [[nodiscard]] foundation::Result<ffmpeg::Frame> nextFrame();

private:
    TrackDecoder() = default;
    [[nodiscard]] foundation::Result<void> openCodec();
    [[nodiscard]] foundation::Result<void> seekBefore(int64_t start);
    [[nodiscard]] foundation::Result<ffmpeg::Frame> decodeFrame();
    [[nodiscard]] foundation::Result<void> feedDecoder();

    std::unique_ptr<MediaInput> input_;
    AVStream* stream_ = nullptr;
    ffmpeg::CodecContext codec_;
    ffmpeg::Packet packet_ = ffmpeg::makePacket();
    ffmpeg::Frame frame_ = ffmpeg::makeFrame();
    ffmpeg::Frame pending_; // a decoded frame kept back while positioning
    int64_t rangeStart_ = INT64_MIN;
    int64_t rangeEnd_ = INT64_MAX;
    bool demuxerDone_ = false;
    bool touched_ = false; // read or sought since opening
};

} // namespace lumora::media
