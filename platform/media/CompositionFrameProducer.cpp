#include "media/CompositionFrameProducer.h"

#include "media/ExportError.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionHandling.h"

#include <algorithm>
#include <exception>
#include <new>

namespace lumora::media {

using foundation::Error;
using foundation::Result;

namespace {

Error outOfMemory() {
    return exportError(ExportError::OutOfMemory, "Out of memory while rendering the video.");
}

// Independent frames are handled on every core, up to a point: past eight,
// the encoder and the handler's own row bands leave nothing to gain.
size_t workersFor(const VideoComposition& videoComposition) {
    if (!videoComposition.handler() || !videoComposition.handlesFramesIndependently())
        return 1;
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

} // namespace

CompositionFrameProducer::CompositionFrameProducer(
    std::shared_ptr<const Composition> composition,
    std::shared_ptr<const VideoComposition> videoComposition)
    : renderer_(std::move(composition), videoComposition),
      videoComposition_(std::move(videoComposition)), frameCount_(renderer_.frameCount()),
      workerCount_(workersFor(*videoComposition_)) {}

CompositionFrameProducer::~CompositionFrameProducer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (composer_.joinable())
        composer_.join();
    for (auto& worker : workers_)
        worker.join();
}

void CompositionFrameProducer::start() {
    composer_ = std::thread([this] { guarded([this] { compose(); }); });
    for (size_t i = 0; i < workerCount_; ++i)
        workers_.emplace_back([this] { guarded([this] { work(); }); });
}

// Whatever a thread of ours throws ends the export with a reason, never the
// process: memory runs out first, and on any frame.
void CompositionFrameProducer::guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        fail(outOfMemory());
    } catch (const std::exception& error) {
        fail(exportError(ExportError::Render,
                         std::string("The video could not be rendered: ") + error.what() + "."));
    } catch (...) {
        fail(exportError(ExportError::Render, "The video could not be rendered."));
    }
}

Result<AVFrame*> CompositionFrameProducer::next() {
    std::unique_lock lock(mutex_);
    // The encoder may still hold the last picture; one it let go of is
    // filled again rather than freed and made anew.
    if (current_ && av_frame_is_writable(current_.get()))
        spare_.push_back(std::move(current_));
    current_.reset();
    if (nextIndex_ >= frameCount_)
        return static_cast<AVFrame*>(nullptr);
    changed_.wait(lock, [&] { return finished_.contains(nextIndex_) || error_; });
    auto found = finished_.find(nextIndex_);
    if (found == finished_.end())
        return *error_;
    current_ = std::move(found->second);
    finished_.erase(found);
    ++nextIndex_;
    changed_.notify_all();
    return current_.get();
}

// Only a few frames ahead of the encoder: each one is a whole picture.
bool CompositionFrameProducer::roomToCompose(int64_t index) const {
    return index - nextIndex_ < int64_t(workerCount_ + 2);
}

void CompositionFrameProducer::compose() {
    for (int64_t i = 0; i < frameCount_; ++i) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || roomToCompose(i); });
            if (stop_)
                return;
        }
        Time time = renderer_.frameTime(i);
        auto frame = renderer_.composedFrameAt(time);
        if (!frame) {
            fail(frame.error());
            return;
        }
        std::lock_guard lock(mutex_);
        jobs_.push_back({i, time, std::move(frame.value())});
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    composed_ = true;
    changed_.notify_all();
}

void CompositionFrameProducer::work() {
    VideoCompositionHandling handling(videoComposition_);
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || !jobs_.empty() || composed_; });
            if (stop_ || jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        auto picture = finish(job, handling);
        std::lock_guard lock(mutex_);
        // Let go of the composed frame under the lock, so that the composer,
        // which takes the lock before each frame, sees it free to reuse.
        job.frame.reset();
        if (!picture) {
            if (!error_)
                error_ = picture.error();
            stop_ = true;
            changed_.notify_all();
            return;
        }
        finished_.emplace(job.index, std::move(picture.value()));
        changed_.notify_all();
    }
}

Result<ffmpeg::Frame> CompositionFrameProducer::finish(const Job& job,
                                                       VideoCompositionHandling& handling) {
    ffmpeg::Frame out = obtainPicture();
    if (!out)
        return outOfMemory();
    // Our pictures are full range; the encoder takes 4:2:0 video range.
    VideoCompositionHandling::Target target{width(), height(), AV_PIX_FMT_YUV420P, false};
    auto output = PictureScaler::Output::of(*out);
    auto handled = handling.handled(*job.frame, job.time, job.index);
    if (!handled)
        return handled.error();
    auto& picture = handled.value();
    bool converted = picture ? handling.convert(*picture, target, output)
                             : handling.convert(*job.frame, target, output);
    if (picture)
        VideoCompositionHandling::recycle(std::move(*picture));
    if (!converted)
        return exportError(ExportError::PictureConversion,
                           "The video pictures could not be converted.");
    out->pts = job.index;
    return out;
}

ffmpeg::Frame CompositionFrameProducer::obtainPicture() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            ffmpeg::Frame picture = std::move(spare_.back());
            spare_.pop_back();
            return picture;
        }
    }
    ffmpeg::Frame picture = ffmpeg::makeFrame();
    if (!picture)
        return nullptr;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width();
    picture->height = height();
    picture->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    return picture;
}

void CompositionFrameProducer::fail(Error error) {
    std::lock_guard lock(mutex_);
    if (!error_)
        error_ = std::move(error);
    stop_ = true;
    changed_.notify_all();
}

} // namespace lumora::media
