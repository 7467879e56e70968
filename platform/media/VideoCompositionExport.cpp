#include "media/VideoCompositionExport.h"

#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/PictureScaler.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionRenderer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumora::media {

using foundation::Error;
using foundation::Result;

namespace {

Error exportError(int code, const std::string& message) {
    return Error{"media.export", code, message};
}

// Renders frames on a thread of its own, a few ahead of the encoder, as
// 4:2:0 video-range pictures.
class FrameProducer final : public VideoFrameSource {
public:
    FrameProducer(std::shared_ptr<const Composition> composition,
                  std::shared_ptr<const VideoComposition> video)
        : renderer_(std::move(composition), std::move(video)) {}
    ~FrameProducer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    int width() const { return renderer_.width(); }
    int height() const { return renderer_.height(); }
    Time frameDuration() const { return renderer_.frameDuration(); }
    Time duration() const { return renderer_.duration(); }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    // The next frame (kept until the next call), or nothing at the end; an
    // error when rendering failed.
    Result<AVFrame*> next() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (!queue_.empty()) {
            current_ = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
            return current_.get();
        }
        if (error_)
            return *error_;
        return static_cast<AVFrame*>(nullptr);
    }

private:
    static constexpr size_t ahead = 3;

    void run() {
        PictureScaler scaler;
        int64_t count = renderer_.frameCount();
        for (int64_t i = 0; i < count; ++i) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return queue_.size() < ahead || stop_; });
                if (stop_)
                    break;
            }
            auto picture = renderer_.frameAt(renderer_.frameTime(i));
            std::optional<Error> failure;
            ffmpeg::Frame frame;
            if (!picture) {
                failure = picture.error();
            } else {
                frame = toVideoRange(*picture.value(), scaler);
                if (!frame)
                    failure = exportError(30, "The video pictures could not be converted.");
                else
                    frame->pts = i;
            }
            std::lock_guard lock(mutex_);
            if (failure) {
                error_ = failure;
                break;
            }
            queue_.push_back(std::move(frame));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    // Our pictures are full range; the encoder takes 4:2:0 video range.
    static ffmpeg::Frame toVideoRange(const PixelBuffer& picture, PictureScaler& scaler) {
        int w = picture.width(), h = picture.height();
        ffmpeg::Frame out = ffmpeg::makeFrame();
        if (!out)
            return nullptr;
        out->format = AV_PIX_FMT_YUV420P;
        out->width = w;
        out->height = h;
        out->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return nullptr;
        PictureScaler::Setup setup{
            .sourceWidth = w,
            .sourceHeight = h,
            .sourceFormat = AV_PIX_FMT_NV12,
            .sourceFullRange = true,
            .targetWidth = w,
            .targetHeight = h,
            .targetFormat = AV_PIX_FMT_YUV420P,
            .targetFullRange = false,
            .matrix = ColorMatrix::forUntagged(h),
            .flags = SWS_POINT,
        };
        if (!scaler.scale(setup, PictureScaler::Input::of(picture),
                          PictureScaler::Output::of(*out)))
            return nullptr;
        return out;
    }

    VideoCompositionRenderer renderer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ffmpeg::Frame> queue_;
    ffmpeg::Frame current_;
    std::optional<Error> error_;
    bool done_ = false;
    bool stop_ = false;
};

} // namespace

std::optional<CompositionTrack> joinedAudioTrack(const Composition& composition,
                                                 std::optional<Time> until) {
    std::vector<CompositionTrack::Segment> segments;
    for (const auto& track : composition.tracks(MediaType::Audio))
        segments.insert(segments.end(), track->segments().begin(), track->segments().end());
    if (segments.empty())
        return std::nullopt;
    std::stable_sort(segments.begin(), segments.end(), [](const auto& l, const auto& r) {
        return l.compositionRange.start < r.compositionRange.start;
    });
    CompositionTrack joined(MediaType::Audio, 1);
    Time end = Time::zero();
    for (auto segment : segments) {
        if (segment.compositionRange.end() <= end)
            continue;
        if (until && segment.compositionRange.end() > *until) {
            if (segment.compositionRange.start >= *until)
                continue;
            Time cut = segment.compositionRange.end() - *until;
            segment.sourceRange.duration = segment.sourceRange.duration - cut;
            segment.compositionRange.duration = segment.sourceRange.duration;
        }
        if (segment.compositionRange.start < end) {
            Time overlap = end - segment.compositionRange.start;
            segment.sourceRange = TimeRange::make(segment.sourceRange.start + overlap,
                                                  segment.sourceRange.duration - overlap);
            segment.compositionRange = TimeRange::make(end, segment.sourceRange.duration);
        }
        if (!joined.insertTimeRange(segment.sourceRange, segment.sourceTrack,
                                    segment.compositionRange.start))
            continue;
        end = segment.compositionRange.end();
    }
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

Result<std::vector<std::unique_ptr<ExportTrackSource>>>
makeComposedExportSources(std::shared_ptr<const Composition> composition,
                          std::shared_ptr<const VideoComposition> videoComposition, bool withVideo,
                          bool globalHeader) {
    std::vector<std::unique_ptr<ExportTrackSource>> sources;
    std::optional<Time> until;
    if (withVideo) {
        auto pictures = std::make_unique<FrameProducer>(composition, videoComposition);
        VideoEncodeSettings settings;
        settings.width = pictures->width();
        settings.height = pictures->height();
        Time d = pictures->frameDuration();
        av_reduce(&settings.timeBase.num, &settings.timeBase.den, d.value, d.timescale, INT32_MAX);
        settings.frameRate = av_inv_q(settings.timeBase);
        settings.sampleAspectRatio = AVRational{1, 1};
        until = pictures->duration();
        pictures->start();
        auto video = makeH264Encode(std::move(pictures), settings, globalHeader);
        if (!video)
            return video.error();
        sources.push_back(std::move(video.value()));
    }
    if (auto audio = joinedAudioTrack(*composition, until)) {
        auto source = makeAacTranscode(*audio, globalHeader);
        if (!source)
            return source.error();
        sources.push_back(std::move(source.value()));
    }
    if (sources.empty())
        return exportError(6, "There is nothing to export.");
    return sources;
}

} // namespace lumora::media
