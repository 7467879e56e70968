#pragma once

// Internal to the media module (FFmpeg types): the pictures an export
// encodes when it has a video composition.

#include "foundation/Error.h"
#include "gfx/PixelStoragePool.h"
#include "media/ExportTrackSources.h"
#include "media/PixelBuffer.h"
#include "media/VideoCompositionRenderer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumora::media {

class Composition;
class VideoComposition;
class VideoCompositionHandling;

// Frames of a video composition as 4:2:0 video-range pictures, in time
// order. One thread composes the frames (reading the sources in order);
// the handler and the colour conversion run on worker threads: several at
// once when the composition's handler handles frames independently, else
// one, so that the handler sees the frames in increasing time. The encoder
// takes the pictures in order; the pictures it has finished with are used
// again.
class CompositionFrameProducer final : public VideoFrameSource {
public:
    CompositionFrameProducer(std::shared_ptr<const Composition> composition,
                             std::shared_ptr<const VideoComposition> videoComposition);
    ~CompositionFrameProducer() override;
    CompositionFrameProducer(const CompositionFrameProducer&) = delete;
    CompositionFrameProducer& operator=(const CompositionFrameProducer&) = delete;

    int width() const { return renderer_.width(); }
    int height() const { return renderer_.height(); }
    Time frameDuration() const { return renderer_.frameDuration(); }
    Time duration() const { return renderer_.duration(); }

    void start();

    // The next picture (kept until the next call), or nothing at the end;
    // an error when rendering failed.
    foundation::Result<AVFrame*> next() override;

private:
    struct Job {
        int64_t index = 0;
        Time time;
        std::shared_ptr<PixelBuffer> frame;
    };

    void guarded(const std::function<void()>& step);
    void compose();
    void work();
    [[nodiscard]] foundation::Result<ffmpeg::Frame> finish(const Job& job,
                                                           VideoCompositionHandling& handling);
    ffmpeg::Frame obtainPicture();
    void fail(foundation::Error error);
    bool roomToCompose(int64_t index) const;

    // Frame-sized memory is used again while the export runs.
    gfx::PixelStoragePool::Session pixelStorage_;
    VideoCompositionRenderer renderer_;
    std::shared_ptr<const VideoComposition> videoComposition_;
    int64_t frameCount_ = 0;
    size_t workerCount_ = 1;
    std::thread composer_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::map<int64_t, ffmpeg::Frame> finished_;
    std::vector<ffmpeg::Frame> spare_;
    int64_t nextIndex_ = 0;
    bool composed_ = false;
    bool stop_ = false;
    std::optional<foundation::Error> error_;
    ffmpeg::Frame current_;
};

} // namespace lumora::media
