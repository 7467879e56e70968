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
#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::media {

namespace {

constexpr size_t queuedFrames = 4;
constexpr double audioLead = 0.5;
constexpr int audioChunk = 2048;

} // namespace

// The item's sound, decoded a little ahead of the play position.
struct PlayerItemPlayback::Audio {
    std::optional<CompositionTrack> track;
    int rate = 44100;
    int channels = 2;
    bool open = false;
    size_t segment = 0;
    int64_t fed = 0; // frames handed to the sink, on the item's time line
    bool done = true;
    std::unique_ptr<AudioDecoder> decoder;
    std::vector<float> buffer;

    int64_t frames(Time t) const { return int64_t(std::llround(t.seconds() * rate)); }
    double fedSeconds() const { return double(fed) / rate; }

    void restart(Time at) {
        decoder.reset();
        done = !track || !open;
        if (done)
            return;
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
            int count = int(std::min<int64_t>(audioChunk, begin - fed));
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            sink.queue(buffer.data(), count);
            fed += count;
            return true;
        }
        if (!decoder) {
            auto opened = AudioDecoder::open(s.sourceUrl, s.sourceStreamIndex);
            foundation::Result<void> ready = opened ? foundation::Result<void>() : opened.error();
            if (opened) {
                decoder = std::move(opened.value());
                ready =
                    decoder->setOutput(AudioDecoder::SampleKind::FloatInterleaved, rate, channels);
                double offset = double(fed - begin) / rate;
                if (ready)
                    ready =
                        decoder->limitTo(s.sourceRange.start.seconds() + offset,
                                         std::max(0.0, s.sourceRange.duration.seconds() - offset));
            }
            if (!ready) {
                // Unplayable sound is left out; the picture goes on.
                decoder.reset();
                fed = end;
                ++segment;
                return true;
            }
        }
        int wanted = int(std::min<int64_t>(audioChunk, end - fed));
        int got = 0;
        if (wanted > 0) {
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
            auto read = decoder->read(planes, wanted);
            got = read ? read.value() : 0;
        }
        if (got > 0) {
            sink.queue(buffer.data(), got);
            fed += got;
            return true;
        }
        decoder.reset();
        ++segment;
        if (fed < end) {
            // A source shorter than its range: silence for the rest.
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            while (fed < end) {
                int count = int(std::min<int64_t>(audioChunk, end - fed));
                sink.queue(buffer.data(), count);
                fed += count;
            }
        }
        return true;
    }
};

PlayerItemPlayback::PlayerItemPlayback(std::shared_ptr<PlayerItem> item,
                                       std::shared_ptr<AudioSink> sink,
                                       std::function<void(uint64_t)> ready)
    : item_(std::move(item)), sink_(std::move(sink)), ready_(std::move(ready)) {
    for (const auto& track : item_->composition()->tracks(MediaType::Video))
        hasVideo_ = hasVideo_ || !track->isEmpty();
    if (hasVideo_) {
        auto video = item_->videoComposition();
        if (video)
            frameDuration_ = video->frameDuration();
        else
            frameDuration_ = VideoComposition::fromPropertiesOfComposition(*item_->composition())
                                 ->frameDuration();
        if (!frameDuration_.isNumeric() || frameDuration_ <= Time::zero())
            frameDuration_ = Time::make(1, 30);
    }
    thread_ = std::thread([this] { run(); });
}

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
    ++generation_;
    restart_ = true;
    startAt_ = at;
    position_ = at.seconds();
    frames_.clear();
    changed_.notify_all();
    return generation_;
}

void PlayerItemPlayback::setPosition(double seconds) {
    std::lock_guard lock(mutex_);
    position_ = seconds;
    changed_.notify_all();
}

bool PlayerItemPlayback::waitUntilCaughtUp(Time time, double maxSeconds) {
    std::unique_lock lock(mutex_);
    auto caughtUp = [&] {
        bool video = !hasVideo_ || videoDone_ || nextFrame_ > time;
        bool sound = audioDone_ || audioFed_ >= time.seconds();
        return !restart_ && video && sound;
    };
    changed_.wait_for(lock, std::chrono::duration<double>(maxSeconds),
                      [&] { return caughtUp() || (!restart_ && frames_.size() >= queuedFrames); });
    return caughtUp();
}

std::optional<PlayerItemPlayback::Frame> PlayerItemPlayback::takeFrameDueAt(Time time) {
    std::lock_guard lock(mutex_);
    std::optional<Frame> due;
    while (!frames_.empty() && frames_.front().time <= time) {
        due = std::move(frames_.front());
        frames_.pop_front();
    }
    if (due)
        changed_.notify_all();
    return due;
}

void PlayerItemPlayback::run() {
    auto composition = item_->composition();
    std::unique_ptr<VideoCompositionRenderer> renderer;
    if (hasVideo_) {
        auto video = item_->videoComposition();
        if (!video)
            video = VideoComposition::fromPropertiesOfComposition(*composition);
        renderer = std::make_unique<VideoCompositionRenderer>(composition, video);
    }
    Audio audio;
    audio.track = joinedAudioTrack(*composition);
    if (audio.track && sink_) {
        const auto& source = audio.track->segments().front().sourceTrack;
        audio.rate = source->sampleRate() > 0 ? source->sampleRate() : 44100;
        audio.channels = std::clamp(source->channelCount(), 1, 2);
        audio.open = sink_->open(audio.rate, audio.channels);
    }
    VideoCompositor converter;
    int64_t frameCount = renderer ? renderer->frameCount() : 0;
    int64_t index = 0;
    uint64_t generation = 0;
    bool announce = false;

    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (restart_) {
            restart_ = false;
            generation = generation_;
            Time at = startAt_;
            frames_.clear();
            index = renderer
                        ? std::clamp<int64_t>(
                              int64_t(std::floor(at.seconds() / frameDuration_.seconds() + 1e-9)),
                              0, std::max<int64_t>(0, frameCount - 1))
                        : 0;
            lock.unlock();
            if (sink_)
                sink_->clear();
            audio.restart(at);
            lock.lock();
            nextFrame_ =
                renderer && frameCount > 0 ? renderer->frameTime(index) : Time::positiveInfinity();
            videoDone_ = !renderer || frameCount == 0;
            audioFed_ = audio.done ? 0 : audio.fedSeconds();
            audioDone_ = audio.done;
            announce = true;
            changed_.notify_all();
            continue;
        }
        // Video first: the queue holds a few frames ahead of the position.
        if (renderer && index < frameCount && frames_.size() < queuedFrames) {
            // Frames already late are skipped (never the first after a start).
            while (!announce && index + 1 < frameCount &&
                   renderer->frameTime(index + 1).seconds() <= position_)
                ++index;
            nextFrame_ = renderer->frameTime(index);
            Time at = renderer->frameTime(index);
            lock.unlock();
            auto picture = renderer->frameAt(at);
            std::optional<Frame> frame;
            if (picture) {
                auto bgra = converter.convert(*picture.value(), PixelFormat::BGRA);
                if (bgra) {
                    int w = bgra->width(), h = bgra->height();
                    std::vector<uint8_t> argb(size_t(w) * 4 * size_t(h));
                    for (int y = 0; y < h; ++y)
                        std::memcpy(argb.data() + size_t(y) * size_t(w) * 4,
                                    bgra->planeData(0) + size_t(y) * bgra->bytesPerRow(0),
                                    size_t(w) * 4);
                    frame = Frame{gfx::Image::fromNativePixels(w, h, w * 4, std::move(argb)), at};
                }
            } else {
                foundation::log("The video frame at " + std::to_string(at.seconds()) +
                                " s could not be shown: " + picture.error().message);
            }
            lock.lock();
            if (restart_ || generation != generation_)
                continue;
            if (frame)
                frames_.push_back(std::move(*frame));
            ++index;
            videoDone_ = index >= frameCount;
            nextFrame_ = videoDone_ ? Time::positiveInfinity() : renderer->frameTime(index);
            changed_.notify_all();
            if (announce) {
                announce = false;
                lock.unlock();
                ready_(generation);
                lock.lock();
            }
            continue;
        }
        if (!audio.done && audio.fedSeconds() < position_ + audioLead) {
            lock.unlock();
            audio.feed(*sink_);
            lock.lock();
            if (!restart_) {
                audioFed_ = audio.fedSeconds();
                audioDone_ = audio.done;
                changed_.notify_all();
            }
            continue;
        }
        if (announce) {
            announce = false;
            lock.unlock();
            ready_(generation);
            lock.lock();
            continue;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
}

} // namespace lumora::media
