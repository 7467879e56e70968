#pragma once

// Internal to the media module (FFmpeg types).

#include "media/AssetWriterInput.h"
#include "media/AssetWriterTrack.h"
#include "media/PictureScaler.h"

#include <cstdint>

namespace lumora::media {

// A writer's H.264 track: appended pictures, converted to NV12 in the
// asked range when they are not already, at their own times.
class VideoTrackWriter final : public AssetWriterTrack {
public:
    explicit VideoTrackWriter(const AssetWriterInput& input);

    [[nodiscard]] foundation::Result<void> open(AVFormatContext* output,
                                                const Start& start) override;
    [[nodiscard]] foundation::Result<void> encode(const AssetWriterItem& item) override;

private:
    void preparePacket(AVPacket& packet) override;
    [[nodiscard]] foundation::Result<ffmpeg::Frame>
    frameFor(const std::shared_ptr<PixelBuffer>& picture);
    [[nodiscard]] foundation::Result<ffmpeg::Frame>
    sharedFrame(const std::shared_ptr<PixelBuffer>& picture);
    [[nodiscard]] foundation::Result<ffmpeg::Frame> convertedFrame(const PixelBuffer& picture);
    // The encoder takes NV12 in the range the settings ask for.
    PixelFormat encodedFormat() const;
    AVColorRange encodedRange() const;

    VideoOutputSettings settings_;
    gfx::AffineTransform transform_;
    int pictureWidth_ = 0; // the size asked for; the encoder's may be one more
    int pictureHeight_ = 0;
    int64_t lastPts_ = INT64_MIN;
    int64_t frameDuration_ = 0; // latest interval between pictures, encoder time base
    PictureScaler scaler_;
};

} // namespace lumora::media
