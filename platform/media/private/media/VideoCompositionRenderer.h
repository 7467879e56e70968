#pragma once

// Internal to the media module: the frames of a composition as a video
// composition draws them, for the export, the player and the image
// generator alike.

#include "foundation/Error.h"
#include "media/PixelBuffer.h"
#include "media/Time.h"

#include <memory>
#include <vector>

namespace lumora::media {

class Composition;
class VideoComposition;
class VideoCompositor;
class VideoCompositionHandling;
class TrackFrames;

class VideoCompositionRenderer {
public:
    VideoCompositionRenderer(std::shared_ptr<const Composition> composition,
                             std::shared_ptr<const VideoComposition> videoComposition);
    ~VideoCompositionRenderer();
    VideoCompositionRenderer(const VideoCompositionRenderer&) = delete;
    VideoCompositionRenderer& operator=(const VideoCompositionRenderer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Time frameDuration() const;
    // How long the rendered movie runs: to the end of the last instruction
    // (the composition's duration when there is none).
    Time duration() const;
    // The frame count of the movie at the frame duration.
    int64_t frameCount() const;
    // The time of frame i.
    Time frameTime(int64_t index) const;

    // The picture at a time (NV12 full range). Cheapest when times go
    // forward; an earlier time reopens the sources.
    foundation::Result<std::shared_ptr<PixelBuffer>> frameAt(Time time);
    // The same before the handler: the layers alone. The compositor may use
    // the picture again once nobody holds it.
    foundation::Result<std::shared_ptr<PixelBuffer>> composedFrameAt(Time time);

private:
    std::shared_ptr<PixelBuffer> applyHandler(std::shared_ptr<PixelBuffer> frame, Time time);

    std::shared_ptr<const Composition> composition_;
    std::shared_ptr<const VideoComposition> videoComposition_;
    std::unique_ptr<VideoCompositor> compositor_;
    std::unique_ptr<VideoCompositionHandling> handling_;
    std::vector<std::unique_ptr<TrackFrames>> tracks_;
    int width_ = 2;
    int height_ = 2;
};

} // namespace lumora::media
