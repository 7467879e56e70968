#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"
#include "media/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace lumora::media {

class AudioSink;
class PlayerItem;
class PlayerItemPlayback;

// Plays one item at a time. The current item decodes on a thread of its own
// a few frames ahead; frames are handed to the video output on the main
// queue when the Clock says they are due, so a test's manual clock drives
// playback. Sound goes to the audio sink (a NullAudioSink unless one is
// set). When the item plays to its end the player pauses there, which is a
// rate change like any other, and posts
// PlayerItem::didPlayToEndTimeNotification about the item, once. Use a
// player from the main thread only.
class Player : public std::enable_shared_from_this<Player> {
public:
    // Posted with the player as the object each time its rate really
    // changes: play, pause or setRate from anyone, and the stop at the end
    // of the item. Posted on the main thread, after the rate has changed.
    static constexpr const char* rateDidChangeNotification = "PlayerRateDidChange";

    // The picture to show and its time on the item's time line.
    using VideoOutput = std::function<void(const gfx::Image&, Time)>;

    static std::shared_ptr<Player> make(std::shared_ptr<PlayerItem> item = nullptr);
    static std::shared_ptr<Player> make(const foundation::Url& url);
    ~Player();

    void play() { setRate(1); }
    void pause() { setRate(0); }
    // 0 is paused; 1 plays at normal speed.
    float rate() const { return rate_; }
    void setRate(float rate);

    // Moves the current item to the time (clamped to the item). The
    // completion runs on the main queue: true once the picture there is
    // ready, false when a later seek or a new item took over.
    void seek(Time time, std::function<void(bool finished)> completion = {});
    Time currentTime() const;

    std::shared_ptr<PlayerItem> currentItem() const { return item_; }
    // The old item stops where it was; the new one goes on from its own
    // position, playing if the player was.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    float volume() const { return volume_; }
    void setVolume(float volume);

    void setAudioSink(std::shared_ptr<AudioSink> sink);
    const std::shared_ptr<AudioSink>& audioSink() const { return sink_; }
    void setVideoOutput(VideoOutput output) { output_ = std::move(output); }

    Player();

private:
    void startPlayback();
    void scheduleTick();
    void tick();
    void seekReady(uint64_t generation);
    void reanchor();
    void deliver(Time upTo);
    void cancelSeeks();
    // Stops without touching the play position.
    void halt();
    void announceRate(float before);

    std::shared_ptr<PlayerItem> item_;
    std::unique_ptr<PlayerItemPlayback> playback_;
    std::shared_ptr<AudioSink> sink_;
    VideoOutput output_;
    float rate_ = 0;
    float volume_ = 1;
    // Play position = anchorTime_ + (Clock::now() - anchorClock_) * rate_.
    Time anchorTime_ = Time::zero();
    double anchorClock_ = 0;
    uint64_t tickToken_ = 0;
    std::map<uint64_t, std::function<void(bool)>> seeks_;
};

} // namespace lumora::media
