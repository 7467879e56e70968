#pragma once

// Internal to the media module: the decode thread of the player's current
// item. It renders the item's frames a few ahead of the play position into a
// small queue and feeds the item's sound to the audio sink.

#include "gfx/Image.h"
#include "media/Time.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumora::media {

class AudioSink;
class PlayerItem;

class PlayerItemPlayback {
public:
    struct Frame {
        gfx::Image image;
        Time time;
    };

    // ready(generation) runs on the decode thread once the first frame (or,
    // without video, the sound) at the position of that start or seek is
    // ready.
    PlayerItemPlayback(std::shared_ptr<PlayerItem> item, std::shared_ptr<AudioSink> sink,
                       std::function<void(uint64_t)> ready);
    ~PlayerItemPlayback();
    PlayerItemPlayback(const PlayerItemPlayback&) = delete;
    PlayerItemPlayback& operator=(const PlayerItemPlayback&) = delete;

    bool hasVideo() const { return hasVideo_; }
    Time frameDuration() const { return frameDuration_; }

    // Starts over at a time; returns the generation of that start.
    uint64_t start(Time at);
    // The play position the thread works ahead of.
    void setPosition(Time position);
    // For a manual clock, where time moves only when a test says: waits (up
    // to maxSeconds of real time) until the frames due by the time are
    // rendered or the queue is full, and the sound is fed up to it. True
    // when nothing due is missing.
    bool waitUntilCaughtUp(Time time, double maxSeconds);
    // The newest queued frame at or before the time (older ones are
    // dropped); nothing when none is due.
    std::optional<Frame> takeFrameDueAt(Time time);

private:
    struct Audio;
    struct Video;
    // The decode thread: one short step at a time. Each step is entered and
    // left with the lock held; false when it had nothing to do.
    void run();
    void restart(std::unique_lock<std::mutex>& lock);
    bool renderNext(std::unique_lock<std::mutex>& lock);
    bool feedSound(std::unique_lock<std::mutex>& lock);
    bool announceReady(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<AudioSink> sink_;
    std::function<void(uint64_t)> ready_;
    bool hasVideo_ = false;
    Time frameDuration_ = Time::make(1, 30);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> frames_;
    uint64_t generation_ = 0;
    bool restart_ = false;
    Time startAt_ = Time::zero();
    Time position_ = Time::zero();
    bool stop_ = false;
    // Progress of the decode thread, for waitUntilCaughtUp().
    Time nextFrame_ = Time::zero();
    bool videoDone_ = true;
    Time audioFed_ = Time::zero();
    bool audioDone_ = true;
    // Owned by the decode thread alone.
    std::unique_ptr<Video> video_;
    std::unique_ptr<Audio> audio_;
    uint64_t runGeneration_ = 0; // the start it works for
    bool announce_ = false;      // that start's readiness is still to be told
    std::thread thread_;
};

} // namespace lumora::media
