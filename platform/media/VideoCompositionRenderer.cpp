/*
 * Renders a composition's video one frame at a time. For a time it takes the active instruction,
 * reads each layer's picture through a per-track TrackFrames, composites the pictures with the
 * VideoCompositor and, when the video composition has a handler, passes the result through it.
 * TrackFrames keeps one asset reader open on its current segment and reads forward. It reopens
 * only on a change of segment or a time behind the picture already shown, so rising times avoid
 * re-reading. Frame times step by a fixed frame duration across the span of the instructions, or
 * the composition's duration when they give none.
 */
#include "media/VideoCompositionRenderer.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/ComposeError.h"
#include "media/Composition.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionHandling.h"
#include "media/VideoCompositor.h"

#include <algorithm>

namespace lumora::media {

using foundation::Error;
using foundation::Result;

namespace {} // namespace

// The pictures of one composition video track, looked up by composition
// time: the source frame shown at that time, or nothing where the track is
// empty. Past its end the track keeps showing its last picture, as a
// screen does when a video ends before its sound.
class TrackFrames {
public:
    explicit TrackFrames(std::shared_ptr<const CompositionTrack> track)
        : track_(std::move(track)) {}

    int trackId() const { return track_->trackId(); }

    // Returns an error only when opening or reading fails; a null picture means the track shows
    // nothing at that time.
    Result<std::shared_ptr<PixelBuffer>> frameAt(Time time) {
        const auto& segments = track_->segments();
        int found = -1;
        for (size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].compositionRange.contains(time)) {
                found = int(i);
                break;
            }
        }
        bool past =
            found < 0 && !segments.empty() && time >= segments.back().compositionRange.end();
        if (past)
            found = int(segments.size()) - 1;
        if (found < 0)
            return std::shared_ptr<PixelBuffer>();
        const auto& segment = segments[size_t(found)];
        // Past the end, the target is one microsecond before the last segment's source end, so the
        // loop below settles on its final picture. Otherwise the time maps through the segment's
        // offset: a segment at composition 10 s taking source from 4 s maps 12 s to source 6 s.
        Time sourceTime = past ? segment.sourceRange.end() - Time::make(1, 1000000)
                               : time - segment.compositionRange.start + segment.sourceRange.start;
        // The reader only moves forward, so a time earlier than the picture already shown needs
        // the segment reopened.
        bool behind = shown_ && sourceTime < shownTime_;
        if (found != open_ || behind || !output_) {
            if (auto opened = open(found, sourceTime); !opened)
                return opened.error();
        }
        // Reads forward and keeps the latest picture not later than the source time; the first
        // later sample stays in next_ for the next call.
        while (true) {
            if (!next_ && !ended_) {
                next_ = output_->copyNextSampleBuffer();
                if (!next_) {
                    ended_ = true;
                    if (reader_->status() == AssetReader::Status::Failed)
                        return reader_->error().value_or(
                            composeError(ComposeError::Read, "The video could not be read."));
                }
            }
            if (!next_)
                break;
            // Until some picture is shown, the first sample is taken even when it starts after the
            // time.
            if (shown_ && next_->presentationTimeStamp() > sourceTime)
                break;
            shown_ = next_->imageBuffer();
            shownTime_ = next_->presentationTimeStamp();
            next_.reset();
        }
        if (!shown_ && next_)
            return next_->imageBuffer(); // the range starts before its first picture
        return shown_;
    }

private:
    // All read state is cleared before anything can fail, so a failed open leaves open_ at -1 and
    // the next call opens again.
    [[nodiscard]] Result<void> open(int index, Time sourceTime) {
        const auto& segment = track_->segments()[size_t(index)];
        output_.reset();
        reader_.reset();
        shown_.reset();
        next_.reset();
        ended_ = false;
        open_ = -1;
        auto asset = std::const_pointer_cast<Asset>(segment.sourceAsset);
        auto reader = AssetReader::make(asset);
        if (!reader)
            return reader.error();
        // Start a little early: the picture shown at a time began before it.
        Time start = std::max(segment.sourceRange.start, sourceTime - Time::make(1, 2));
        // The read stops at the segment's source end, so no material outside the segment is
        // decoded.
        reader.value()->setTimeRange(TimeRange::fromTimeToTime(start, segment.sourceRange.end()));
        auto output = AssetReaderTrackOutput::make(segment.sourceTrack, ReaderOutputSettings{});
        reader.value()->addOutput(output);
        if (!reader.value()->startReading())
            return reader.value()->error().value_or(
                composeError(ComposeError::Read, "The video could not be read."));
        reader_ = reader.value();
        output_ = output;
        open_ = index;
        return {};
    }

    std::shared_ptr<const CompositionTrack> track_;
    std::shared_ptr<AssetReader> reader_;
    std::shared_ptr<AssetReaderTrackOutput> output_;
    int open_ = -1;
    std::shared_ptr<PixelBuffer> shown_;
    Time shownTime_ = Time::invalid();
    std::shared_ptr<SampleBuffer> next_;
    bool ended_ = false;
};

VideoCompositionRenderer::VideoCompositionRenderer(
    std::shared_ptr<const Composition> composition,
    std::shared_ptr<const VideoComposition> videoComposition)
    : composition_(std::move(composition)), videoComposition_(std::move(videoComposition)),
      compositor_(std::make_unique<VideoCompositor>()),
      handling_(std::make_unique<VideoCompositionHandling>(videoComposition_)) {
    width_ = videoComposition_->pixelWidth();
    height_ = videoComposition_->pixelHeight();
    for (const auto& track : composition_->tracks(MediaType::Video))
        tracks_.push_back(std::make_unique<TrackFrames>(track));
}

VideoCompositionRenderer::~VideoCompositionRenderer() = default;

// A frame duration that is non-numeric, zero or negative falls back to 30 frames per second.
Time VideoCompositionRenderer::frameDuration() const {
    Time d = videoComposition_->frameDuration();
    return d.isNumeric() && d > Time::zero() ? d : Time::make(1, 30);
}

Time VideoCompositionRenderer::duration() const {
    // The instructions lay out the movie's time line; without any, the
    // composition's tracks do.
    Time end = Time::zero();
    for (const auto& instruction : videoComposition_->instructions()) {
        if (instruction && instruction->timeRange().isValid())
            end = std::max(end, instruction->timeRange().end());
    }
    return end > Time::zero() ? end : composition_->duration();
}

int64_t VideoCompositionRenderer::frameCount() const {
    Time d = frameDuration();
    Time total = duration();
    if (!total.isNumeric() || total <= Time::zero())
        return 0;
    // ceil(total / d), exactly in integers.
    __int128 numerator = __int128(total.value) * d.timescale;
    __int128 denominator = __int128(d.value) * total.timescale;
    return int64_t((numerator + denominator - 1) / denominator);
}

Time VideoCompositionRenderer::frameTime(int64_t index) const {
    Time d = frameDuration();
    // Frame n starts at n frame durations, kept in the frame duration's timescale.
    return Time::make(d.value * index, d.timescale);
}

Result<std::shared_ptr<PixelBuffer>> VideoCompositionRenderer::frameAt(Time time) {
    auto frame = composedFrameAt(time);
    // A failed composition, or one with no handler, is returned as it is.
    if (!frame || !videoComposition_->handler())
        return frame;
    return applyHandler(frame.value(), time);
}

Result<std::shared_ptr<PixelBuffer>> VideoCompositionRenderer::composedFrameAt(Time time) {
    std::vector<VideoCompositor::Layer> layers;
    // With no instruction at the time, no layers are collected and the compositor's black frame is
    // returned.
    if (auto instruction = videoComposition_->instructionAt(time)) {
        for (const auto& layer : instruction->layerInstructions()) {
            if (!layer)
                continue;
            // A layer that names no video track of the composition is skipped.
            auto track = std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) {
                return t->trackId() == layer->trackId();
            });
            if (track == tracks_.end())
                continue;
            float opacity = layer->opacityAt(time);
            // Invisible layers are skipped before reading, so their tracks are not decoded for
            // this frame.
            if (opacity <= 0)
                continue;
            auto picture = (*track)->frameAt(time);
            if (!picture)
                return picture.error();
            // A track with nothing at this time adds no layer, and whatever lies beneath shows
            // through.
            if (!picture.value())
                continue;
            // Layers keep the instruction's order, first topmost; the compositor draws the list
            // from its end to its start.
            layers.push_back({picture.value(), layer->transformAt(time), opacity});
        }
    }
    auto frame = compositor_->render(width_, height_, layers);
    if (!frame)
        return composeError(ComposeError::OutOfMemory,
                            "Out of memory while rendering a video frame.");
    return frame;
}

std::shared_ptr<PixelBuffer>
VideoCompositionRenderer::applyHandler(std::shared_ptr<PixelBuffer> frame, Time time) {
    // Shown, not written: a frame the handler could not make shows as
    // composed.
    auto picture = handling_->handled(*frame, time, std::nullopt);
    if (!picture || !picture.value())
        return frame;
    // The handled picture is converted into a new full-range NV12 frame of the composition's size;
    // any failure along the way falls back to the composed frame.
    auto out = PixelBuffer::make(width_, height_, PixelFormat::NV12FullRange);
    VideoCompositionHandling::Target target{width_, height_, AV_PIX_FMT_NV12, true};
    if (!out || !handling_->convert(*picture.value(), target, PictureScaler::Output::of(*out)))
        return frame;
    return out;
}

} // namespace lumora::media
