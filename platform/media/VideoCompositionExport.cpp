#include "media/VideoCompositionExport.h"

#include "media/Composition.h"
#include "media/CompositionTrack.h"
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

Error exportError(int code, const std::string& message) { return Error{"media.export", code, message}; }

// Renders frames on a thread of its own, a few ahead of the encoder, as
// 4:2:0 video-range pictures.
class FrameProducer {
public:
    FrameProducer(std::shared_ptr<const Composition> composition, std::shared_ptr<const VideoComposition> video)
        : renderer_(std::move(composition), std::move(video))
    {
    }
    ~FrameProducer()
    {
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

    void start() { thread_ = std::thread([this] { run(); }); }

    // The next frame, or nothing at the end; an error when rendering failed.
    Result<ffmpeg::Frame> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (!queue_.empty()) {
            ffmpeg::Frame frame = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
            return frame;
        }
        if (error_)
            return *error_;
        return ffmpeg::Frame();
    }

private:
    static constexpr size_t ahead = 3;

    void run()
    {
        ffmpeg::Sws sws;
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
                frame = toVideoRange(*picture.value(), sws);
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

    static ffmpeg::Frame toVideoRange(const PixelBuffer& picture, ffmpeg::Sws& sws)
    {
        int w = picture.width(), h = picture.height();
        if (!sws) {
            SwsContext* context = sws_alloc_context();
            if (!context)
                return nullptr;
            sws.reset(context);
            av_opt_set_int(context, "srcw", w, 0);
            av_opt_set_int(context, "srch", h, 0);
            av_opt_set_int(context, "src_format", AV_PIX_FMT_NV12, 0);
            av_opt_set_int(context, "dstw", w, 0);
            av_opt_set_int(context, "dsth", h, 0);
            av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(context, "sws_flags", SWS_POINT, 0);
            av_opt_set_int(context, "threads", 0, 0);
            if (sws_init_context(context, nullptr, nullptr) < 0) {
                sws.reset();
                return nullptr;
            }
            const int* coefficients = sws_getCoefficients(h >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(context, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
        ffmpeg::Frame out = ffmpeg::makeFrame();
        if (!out)
            return nullptr;
        out->format = AV_PIX_FMT_YUV420P;
        out->width = w;
        out->height = h;
        out->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return nullptr;
        const uint8_t* in[4] = {picture.planeData(0), picture.planeData(1), nullptr, nullptr};
        int strides[4] = {picture.bytesPerRow(0), picture.bytesPerRow(1), 0, 0};
        sws_scale(sws.get(), in, strides, 0, h, out->data, out->linesize);
        return out;
    }

    VideoCompositionRenderer renderer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ffmpeg::Frame> queue_;
    std::optional<Error> error_;
    bool done_ = false;
    bool stop_ = false;
};

class RenderedH264 final : public ExportTrackSource {
public:
    RenderedH264(std::shared_ptr<const Composition> composition, std::shared_ptr<const VideoComposition> video)
        : producer_(std::move(composition), std::move(video))
    {
    }

    std::optional<Error> prepare(bool globalHeader)
    {
        Time d = producer_.frameDuration();
        AVRational base{int(std::min<int64_t>(d.value, INT32_MAX)), d.timescale};
        av_reduce(&timeBase_.num, &timeBase_.den, base.num, base.den, INT32_MAX);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return exportError(21, "No H.264 encoder is available.");
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_)
            return exportError(11, "Out of memory while preparing the export.");
        AVCodecContext* c = encoder_.get();
        c->width = producer_.width();
        c->height = producer_.height();
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = timeBase_;
        c->framerate = av_inv_q(timeBase_);
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = producer_.height() >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "18", 0);
        av_dict_set(&options, "profile", "high", 0);
        int status = avcodec_open2(c, codec, &options);
        av_dict_free(&options);
        if (status < 0)
            return exportError(22, "The H.264 encoder could not be opened (" + ffmpeg::errorText(status) + ").");
        producer_.start();
        return std::nullopt;
    }

    std::optional<Error> describe(AVCodecParameters* out) const override
    {
        if (avcodec_parameters_from_context(out, encoder_.get()) < 0)
            return exportError(11, "Out of memory while preparing the export.");
        return std::nullopt;
    }
    AVRational timeBase() const override { return timeBase_; }

    Result<bool> next(AVPacket* packet) override
    {
        while (true) {
            int status = avcodec_receive_packet(encoder_.get(), packet);
            if (status == 0) {
                if (packet->duration <= 0)
                    packet->duration = 1;
                return true;
            }
            if (status == AVERROR_EOF)
                return false;
            if (status != AVERROR(EAGAIN))
                return exportError(23, "H.264 encoding failed (" + ffmpeg::errorText(status) + ").");
            auto frame = producer_.next();
            if (!frame)
                return frame.error();
            status = avcodec_send_frame(encoder_.get(), frame.value().get()); // null: the end
            if (status < 0 && status != AVERROR_EOF)
                return exportError(23, "H.264 encoding failed (" + ffmpeg::errorText(status) + ").");
        }
    }

private:
    FrameProducer producer_;
    AVRational timeBase_{1, 30};
    ffmpeg::CodecContext encoder_;
};

// The audio tracks' segments laid on one track, in time order.
std::optional<CompositionTrack> joinedAudio(const Composition& composition)
{
    std::vector<CompositionTrack::Segment> segments;
    for (const auto& track : composition.tracks(MediaType::Audio))
        segments.insert(segments.end(), track->segments().begin(), track->segments().end());
    if (segments.empty())
        return std::nullopt;
    std::stable_sort(segments.begin(), segments.end(),
        [](const auto& l, const auto& r) { return l.compositionRange.start < r.compositionRange.start; });
    CompositionTrack joined(MediaType::Audio, 1);
    Time end = Time::zero();
    for (auto segment : segments) {
        if (segment.compositionRange.end() <= end)
            continue;
        if (segment.compositionRange.start < end) {
            Time overlap = end - segment.compositionRange.start;
            segment.sourceRange = TimeRange::make(segment.sourceRange.start + overlap, segment.sourceRange.duration - overlap);
            segment.compositionRange = TimeRange::make(end, segment.sourceRange.duration);
        }
        if (joined.insertTimeRange(segment.sourceRange, segment.sourceTrack, segment.compositionRange.start))
            continue;
        end = segment.compositionRange.end();
    }
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace

Result<std::vector<std::unique_ptr<ExportTrackSource>>> makeComposedExportSources(
    std::shared_ptr<const Composition> composition, std::shared_ptr<const VideoComposition> videoComposition,
    bool withVideo, bool globalHeader)
{
    std::vector<std::unique_ptr<ExportTrackSource>> sources;
    if (withVideo) {
        auto video = std::make_unique<RenderedH264>(composition, videoComposition);
        if (auto error = video->prepare(globalHeader))
            return *error;
        sources.push_back(std::move(video));
    }
    if (auto audio = joinedAudio(*composition)) {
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
