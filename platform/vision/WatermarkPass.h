#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/Time.h"
#include "vision/WatermarkOverlay.h"

#include <memory>
#include <optional>

namespace lumora::media {
class AssetReader;
class AssetReaderTrackOutput;
class AssetTrack;
class AssetWriter;
class AssetWriterInput;
class AssetWriterInputPixelBufferAdaptor;
class SampleBuffer;
} // namespace lumora::media

namespace lumora::vision {

class WatermarkMediaItem;

// One burn-in: reads the item's video track and its first audio track, lays
// the elements over every picture and writes a new movie with the same frame
// steps, the same display transform and the same sound, timed from the
// first picture (as every export is), whatever clock the file started at.
// Blocks until the file is complete; call it off the main thread.
class WatermarkPass {
public:
    WatermarkPass(std::shared_ptr<const WatermarkMediaItem> item, foundation::Url output);
    ~WatermarkPass();
    WatermarkPass(const WatermarkPass&) = delete;
    WatermarkPass& operator=(const WatermarkPass&) = delete;

    // A partial file is removed when it fails.
    [[nodiscard]] foundation::Result<void> run();

private:
    [[nodiscard]] foundation::Result<void> openReader();
    [[nodiscard]] foundation::Result<void> openWriter();
    [[nodiscard]] foundation::Result<void> copyMedia();
    [[nodiscard]] foundation::Result<void> appendPicture(const media::SampleBuffer& sample);
    [[nodiscard]] foundation::Result<void>
    appendSound(const std::shared_ptr<media::SampleBuffer>& sample);
    [[nodiscard]] foundation::Result<void> endOfTrack(media::AssetWriterInput& input);
    [[nodiscard]] foundation::Result<void> finishFile();
    // The overlay at the picture's own size, drawn on first use.
    [[nodiscard]] foundation::Result<const WatermarkOverlay*> overlayFor(int width, int height);
    std::shared_ptr<media::AssetTrack> audioTrack() const;
    // The sound from the first picture on, timed from it; nothing for sound
    // that ends before it.
    std::shared_ptr<media::SampleBuffer>
    fromFirstPicture(const std::shared_ptr<media::SampleBuffer>& sample) const;

    std::shared_ptr<const WatermarkMediaItem> item_;
    foundation::Url output_;
    std::shared_ptr<media::AssetReader> reader_;
    std::shared_ptr<media::AssetReaderTrackOutput> videoOutput_;
    std::shared_ptr<media::AssetReaderTrackOutput> audioOutput_;
    std::shared_ptr<media::AssetWriter> writer_;
    std::shared_ptr<media::AssetWriterInput> videoInput_;
    std::shared_ptr<media::AssetWriterInputPixelBufferAdaptor> pictures_;
    std::shared_ptr<media::AssetWriterInput> audioInput_;
    std::optional<WatermarkOverlay> overlay_;
    media::Time firstPicture_ = media::Time::zero(); // on the source's time line
    int picturesWritten_ = 0;
};

} // namespace lumora::vision
