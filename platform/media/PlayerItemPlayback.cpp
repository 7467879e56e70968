/*
 * Decodes a player item's pictures and sound on a worker thread, ahead of a play position the
 * player keeps setting. start() bumps the generation and flags a restart. run() then takes up the
 * restart, resetting video and audio to startAt_. After that it renders up to queuedFrames frames
 * into frames_, and feeds the sink until it is half a second past position_. It calls ready_ once
 * per start, after the first rendered frame or when there is nothing left to render or feed. The
 * main thread pops due frames with takeFrameDueAt, which wakes the worker to render more. Slow
 * work runs with mutex_ released, and a frame rendered for a superseded start is dropped.
 */
#include "media/PlayerItemPlayback.h"

#include "foundation/Log.h"
#include "media/AssetTrack.h"
#include "media/AudioDecoder.h"
#include "media/AudioSink.h"
#include "media/Composition.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionExport.h"
#include "media/VideoCompositionRenderer.h"
#include "media/VideoCompositor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace lumora::media {

namespace {

// renderNext stops once this many frames wait in frames_. waitUntilCaughtUp also stops waiting at
// this size.
constexpr size_t queuedFrames = 4;
// Frames per channel per feed call; the buffer holds audioChunk * channels floats.
constexpr int audioChunk = 2048;

// How far the sound is decoded ahead of the play position.
Time audioLead() {
    return Time::make(1, 2);
}

// Whole frame durations up to a time, counted exactly: the frame showing then.
__int128 framesUpTo(Time at, Time frameDuration) {
    // Non-numeric, zero and negative times all count as frame 0.
    if (!at.isNumeric() || at <= Time::zero())
        return 0;
    // Cross-multiplying in 128 bits keeps the division exact and overflow-free. At 1001/1000 s
    // with frames of 1/30 s, the numerator is 1001 * 30 = 30030 and the denominator is 1 * 1000.
    // That gives frame 30.
    __int128 numerator = __int128(at.value) * frameDuration.timescale;
    __int128 denominator = __int128(frameDuration.value) * at.timescale;
    return numerator / denominator;
}

// A converted picture as an image the player view can show.
gfx::Image imageOf(const PixelBuffer& bgra) {
    // Each row's w * 4 bytes are copied as they are, so padding past them in bytesPerRow is
    // dropped and the image rows are packed.
    int w = bgra.width(), h = bgra.height();
    std::vector<uint8_t> argb(size_t(w) * 4 * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(argb.data() + size_t(y) * size_t(w) * 4,
                    bgra.planeData(0) + size_t(y) * bgra.bytesPerRow(0), size_t(w) * 4);
    return gfx::Image::fromNativePixels(w, h, w * 4, std::move(argb));
}

} // namespace

// The item's sound, decoded a little ahead of the play position.
struct PlayerItemPlayback::Audio {
    // The composition's sound joined into one track; empty when it has none.
    std::optional<CompositionTrack> track;
    // Used only when the first source reports no sample rate; overwritten by openFor otherwise.
    int rate = 44100;
    int channels = 2;
    // Whether the sink accepted the format. While false, restart leaves done set and nothing is
    // fed.
    bool open = false;
    // Index of the segment being fed; fed is counted in frames at rate on the item's time line.
    size_t segment = 0;
    int64_t fed = 0; // frames handed to the sink, on the item's time line
    // Starts true, so nothing is fed before the first restart.
    bool done = true;
    std::unique_ptr<AudioDecoder> decoder;
    std::vector<float> buffer;

    // Item time as a sample count at rate, so time and fed compare directly: 1/2 s at 44100 is
    // 22050.
    int64_t frames(Time t) const { return t.convertScale(rate).value; }
    Time fedTime() const { return Time::make(fed, rate); }

    // Joins the item's sound and opens the sink in the first source's format.
    void openFor(const Composition& composition, AudioSink* sink) {
        track = joinedAudioTrack(composition);
        if (!track || !sink)
            return;
        // The sink is opened in the first segment's format. openDecoder asks every segment's
        // decoder for this same rate and channel count.
        const auto& source = track->segments().front().sourceTrack;
        rate = source->sampleRate() > 0 ? source->sampleRate() : 44100;
        // More than two channels are fed as two, and fewer than one as one.
        channels = std::clamp(source->channelCount(), 1, 2);
        open = sink->open(rate, channels);
    }

    void restart(Time at) {
        decoder.reset();
        done = !track || !open;
        if (done)
            return;
        // Segments ending at or before the start are skipped. With segments [0, 2 s) and [2, 5 s)
        // at 44100, a start at 3 s sets fed to 132300. The first segment ends at 88200, so segment
        // becomes 1.
        fed = frames(at);
        segment = 0;
        const auto& segments = track->segments();
        while (segment < segments.size() && frames(segments[segment].compositionRange.end()) <= fed)
            ++segment;
    }

    // Feeds one chunk; false when the sound has ended.
    bool feed(AudioSink& sink) {
        const auto& segments = track->segments();
        if (segment >= segments.size()) {
            done = true;
            return false;
        }
        const auto& s = segments[segment];
        int64_t begin = frames(s.compositionRange.start), end = frames(s.compositionRange.end());
        buffer.resize(size_t(audioChunk) * size_t(channels));
        if (fed < begin) {
            // A gap before the segment is filled with silence one chunk at a time, so the worker
            // can notice a restart between chunks.
            queueSilence(sink, int(std::min<int64_t>(audioChunk, begin - fed)));
            return true;
        }
        // The decoder opens at the first chunk fed from a segment, starting from wherever fed
        // stands in it.
        if (!decoder && !openDecoder(s, begin)) {
            // Unplayable sound is left out; the picture goes on.
            fed = end;
            ++segment;
            return true;
        }
        // An empty read or the segment's end pads what is left and moves to the next segment.
        if (!queueDecoded(sink, end))
            endSegment(sink, end);
        return true;
    }

    void queueSilence(AudioSink& sink, int count) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        sink.queue(buffer.data(), count);
        fed += count;
    }

    // The segment's source read from where the time line stands.
    bool openDecoder(const CompositionTrack::Segment& s, int64_t begin) {
        auto opened = AudioDecoder::open(s.sourceUrl, s.sourceStreamIndex);
        if (!opened)
            return false;
        decoder = std::move(opened.value());
        // How far fed stands into the segment. Decoding starts that much later in the source, and
        // the remaining length shrinks by the same amount, never below zero. A segment beginning
        // at 2 s, with fed at 3 s and a source range of 10 s for 5 s, decodes from 11 s for 4 s.
        double offset = double(fed - begin) / rate;
        bool ready =
            decoder->setOutput(AudioDecoder::SampleKind::FloatInterleaved, rate, channels) &&
            decoder->limitTo(s.sourceRange.start.seconds() + offset,
                             std::max(0.0, s.sourceRange.duration.seconds() - offset));
        if (!ready)
            decoder.reset();
        return ready;
    }

    // One chunk of the segment's sound; false once it has none left.
    bool queueDecoded(AudioSink& sink, int64_t end) {
        // Capped by the chunk and by what the segment has left. Zero at the segment's end reports
        // it finished.
        int wanted = int(std::min<int64_t>(audioChunk, end - fed));
        if (wanted <= 0)
            return false;
        // The samples are interleaved floats, so one plane carries all channels.
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
        auto read = decoder->read(planes, wanted);
        // A read error counts the same as running out of sound.
        int got = read ? read.value() : 0;
        if (got <= 0)
            return false;
        sink.queue(buffer.data(), got);
        fed += got;
        return true;
    }

    // A source shorter than its range leaves silence for the rest.
    void endSegment(AudioSink& sink, int64_t end) {
        decoder.reset();
        ++segment;
        // Padding until fed reaches end keeps later segments at their place on the time line.
        while (fed < end)
            queueSilence(sink, int(std::min<int64_t>(audioChunk, end - fed)));
    }
};

// The item's pictures, rendered one frame at a time.
struct PlayerItemPlayback::Video {
    std::unique_ptr<VideoCompositionRenderer> renderer;
    // Converts rendered pictures to BGRA for imageOf.
    VideoCompositor converter;
    int64_t frameCount = 0;
    int64_t index = 0; // the next frame to render

    void openFor(const PlayerItem& item) {
        auto video = item.videoComposition();
        // Without a video composition one is derived from the composition, as the constructor does
        // for frameDuration_.
        if (!video)
            video = VideoComposition::fromPropertiesOfComposition(*item.composition());
        renderer = std::make_unique<VideoCompositionRenderer>(item.composition(), video);
        frameCount = renderer->frameCount();
    }

    bool pending() const { return index < frameCount; }
    Time nextTime() const {
        // Positive infinity past the last frame, so waitUntilCaughtUp's nextFrame_ > time holds
        // once video is done.
        return pending() ? renderer->frameTime(index) : Time::positiveInfinity();
    }

    // The frame showing at a time (the last one past the end).
    void restart(Time at, Time frameDuration) {
        // Clamped to the last frame. With 300 frames of 1/30 s, a start at 12 s gives 360, which
        // becomes 299. With no frames, index is 0 and nothing is pending.
        __int128 last = std::max<int64_t>(0, frameCount - 1);
        index = int64_t(std::min(framesUpTo(at, frameDuration), last));
    }

    // Frames already late are skipped.
    void skipLate(Time position) {
        // Stops at the latest frame already due, so that one is still rendered rather than every
        // late frame being skipped.
        while (index + 1 < frameCount && renderer->frameTime(index + 1) <= position)
            ++index;
    }

    std::optional<Frame> render(Time at) {
        auto picture = renderer->frameAt(at);
        // A failed frame is logged and yields nothing. renderNext still advances past it.
        if (!picture) {
            foundation::log("The video frame at " + std::to_string(at.seconds()) +
                            " s could not be shown: " + picture.error().message);
            return std::nullopt;
        }
        auto bgra = converter.convert(*picture.value(), PixelFormat::BGRA);
        if (!bgra)
            return std::nullopt;
        return Frame{imageOf(*bgra), at};
    }
};

PlayerItemPlayback::PlayerItemPlayback(std::shared_ptr<PlayerItem> item,
                                       std::shared_ptr<AudioSink> sink,
                                       std::function<void(uint64_t)> ready)
    : item_(std::move(item)), sink_(std::move(sink)), ready_(std::move(ready)) {
    // There is video when any video track is non-empty.
    for (const auto& track : item_->composition()->tracks(MediaType::Video))
        hasVideo_ = hasVideo_ || !track->isEmpty();
    if (hasVideo_) {
        auto video = item_->videoComposition();
        // frameDuration_ falls back to 1/30 s when the video composition gives none that is
        // numeric and positive.
        if (video)
            frameDuration_ = video->frameDuration();
        else
            frameDuration_ = VideoComposition::fromPropertiesOfComposition(*item_->composition())
                                 ->frameDuration();
        if (!frameDuration_.isNumeric() || frameDuration_ <= Time::zero())
            frameDuration_ = Time::make(1, 30);
    }
    // The lambda captures this. The destructor joins the thread before the members it uses are
    // destroyed.
    thread_ = std::thread([this] {
        // Running out of memory ends this item's playback, not the process.
        try {
            run();
        } catch (const std::bad_alloc&) {
            foundation::log("Playback stopped: out of memory");
            std::lock_guard lock(mutex_);
            // Both streams are marked done and waiters are woken. The thread then ends, so no
            // frame is queued after this.
            videoDone_ = audioDone_ = true;
            changed_.notify_all();
        }
    });
}

// stop_ is set under the lock and checked by run at each pass. The join waits for any render,
// decode or ready_ call in progress, since those run with the lock released.
PlayerItemPlayback::~PlayerItemPlayback() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

uint64_t PlayerItemPlayback::start(Time at) {
    std::lock_guard lock(mutex_);
    // Each start returns a new generation. A start given before the worker took up the last one
    // simply replaces it, since only startAt_ at that moment is read.
    ++generation_;
    restart_ = true;
    startAt_ = at;
    position_ = at;
    // Cleared here as well, so takeFrameDueAt returns no frame from before the start.
    frames_.clear();
    changed_.notify_all();
    return generation_;
}

void PlayerItemPlayback::setPosition(Time position) {
    std::lock_guard lock(mutex_);
    // Moves the sound lead and the late-frame skipping; the notify wakes a worker that was waiting
    // for the sound lead to move.
    position_ = position;
    changed_.notify_all();
}

bool PlayerItemPlayback::waitUntilCaughtUp(Time time, double maxSeconds) {
    std::unique_lock lock(mutex_);
    auto caughtUp = [&] {
        // Caught up means the next frame is past time, the sound is fed through time, and the
        // pending start has been taken up.
        bool video = !hasVideo_ || videoDone_ || nextFrame_ > time;
        bool sound = audioDone_ || audioFed_ >= time;
        return !restart_ && video && sound;
    };
    changed_.wait_for(lock, std::chrono::duration<double>(maxSeconds),
                      [&] { return caughtUp() || (!restart_ && frames_.size() >= queuedFrames); });
    return caughtUp();
}

std::optional<PlayerItemPlayback::Frame> PlayerItemPlayback::takeFrameDueAt(Time time) {
    std::lock_guard lock(mutex_);
    std::optional<Frame> due;
    // Pops every frame due by time and keeps only the latest; the older ones are dropped unshown.
    while (!frames_.empty() && frames_.front().time <= time) {
        due = std::move(frames_.front());
        frames_.pop_front();
    }
    // Freed queue space is what lets renderNext go on, so the worker is woken.
    if (due)
        changed_.notify_all();
    return due;
}

void PlayerItemPlayback::run() {
    // Built on the worker, so opening the renderer and the sink does not hold up the constructor's
    // caller.
    video_ = std::make_unique<Video>();
    if (hasVideo_)
        video_->openFor(*item_);
    audio_ = std::make_unique<Audio>();
    audio_->openFor(*item_->composition(), sink_.get());

    // mutex_ is held for the whole loop except around slow calls.
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // A pending start is taken up before any more rendering or feeding.
        if (restart_) {
            restart(lock);
            continue;
        }
        // Video first: the queue holds a few frames ahead of the position.
        if (renderNext(lock) || feedSound(lock) || announceReady(lock))
            continue;
        // Nothing to do until a start, a new position, a taken frame or the
        // end: each of them notifies.
        changed_.wait(lock);
    }
}

void PlayerItemPlayback::restart(std::unique_lock<std::mutex>& lock) {
    restart_ = false;
    // The generation the worker now serves. renderNext compares it against generation_ to spot a
    // start made while it rendered.
    runGeneration_ = generation_;
    Time at = startAt_;
    frames_.clear();
    video_->restart(at, frameDuration_);
    // The sink is cleared and the sound reset with the lock released, so the main thread's calls
    // do not wait on the sink.
    lock.unlock();
    if (sink_)
        sink_->clear();
    audio_->restart(at);
    lock.lock();
    nextFrame_ = video_->nextTime();
    videoDone_ = !video_->pending();
    // With no sound, audioFed_ is zero, but audioDone_ makes the sound part of caughtUp hold
    // anyway.
    audioFed_ = audio_->done ? Time::zero() : audio_->fedTime();
    audioDone_ = audio_->done;
    // Asks for one ready_ call for this generation.
    announce_ = true;
    changed_.notify_all();
}

bool PlayerItemPlayback::renderNext(std::unique_lock<std::mutex>& lock) {
    if (!video_->pending() || frames_.size() >= queuedFrames)
        return false;
    // Never the first frame after a start: that one is shown however late.
    if (!announce_)
        video_->skipLate(position_);
    Time at = video_->nextTime();
    // Published before the lock is released, so waiters see which frame is in progress.
    nextFrame_ = at;
    lock.unlock();
    std::optional<Frame> frame = video_->render(at);
    lock.lock();
    // A start came in while rendering: the frame is dropped and index is left for restart to set.
    if (restart_ || runGeneration_ != generation_)
        return true;
    if (frame)
        frames_.push_back(std::move(*frame));
    // Advances even when rendering failed, so a broken frame is passed over.
    ++video_->index;
    videoDone_ = !video_->pending();
    nextFrame_ = video_->nextTime();
    changed_.notify_all();
    // The first frame after a start triggers ready_ at once instead of after the queue fills.
    announceReady(lock);
    return true;
}

bool PlayerItemPlayback::feedSound(std::unique_lock<std::mutex>& lock) {
    // Fed only while sound remains and is less than half a second past the position.
    if (audio_->done || audio_->fedTime() >= position_ + audioLead())
        return false;
    lock.unlock();
    // done is true whenever there is no sink, because openFor then leaves open false, so sink_ is
    // dereferenced only when set.
    audio_->feed(*sink_);
    lock.lock();
    // When a start came in during the feed, the coming restart recomputes these, so they are left
    // alone.
    if (!restart_) {
        audioFed_ = audio_->fedTime();
        audioDone_ = audio_->done;
        changed_.notify_all();
    }
    return true;
}

bool PlayerItemPlayback::announceReady(std::unique_lock<std::mutex>& lock) {
    if (!announce_)
        return false;
    announce_ = false;
    // ready_ runs with the lock released, so it may call methods of this class that take mutex_
    // without deadlocking.
    lock.unlock();
    // The receiver gets the generation, so it can tell which start this answers.
    ready_(runGeneration_);
    lock.lock();
    return true;
}

} // namespace lumora::media
