/*
 * Plays one item by extrapolating the position from an anchor time and clock reading, scaled by
 * the rate, and re-anchors before any change. A PlayerItemPlayback decodes the item. Each seek
 * starts a new generation in it, and the seek's completion waits in seeks_ until that generation
 * reports ready or a later seek cancels it with false. Ticks, run on the main queue and
 * invalidated by a token, pass the position to the playback and the item and deliver due frames to
 * output_. At the item's end they halt and post the rate and end notifications.
 */
#include "media/Player.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/NotificationCenter.h"
#include "media/AudioSink.h"
#include "media/PictureMemory.h"
#include "media/PlayerItem.h"
#include "media/PlayerItemPlayback.h"

#include <algorithm>
#include <cmath>

namespace lumora::media {

using foundation::Clock;
using foundation::DispatchQueue;

Player::Player() : sink_(std::make_shared<NullAudioSink>()) {}

// playback_ goes first so the decoded pictures it holds are freed before memory is trimmed;
// pending seek completions still get false later on the main queue.
Player::~Player() {
    playback_.reset();
    // The pictures it decoded are gone; give their memory back.
    PictureMemory::releaseFreedMemory();
    for (auto& [generation, completion] : seeks_) {
        if (completion)
            DispatchQueue::main().async([done = completion] { done(false); });
    }
}

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item) {
    auto player = std::make_shared<Player>();
    if (item)
        player->replaceCurrentItem(std::move(item));
    return player;
}

std::shared_ptr<Player> Player::make(const foundation::Url& url) {
    return make(PlayerItem::make(url));
}

// Elapsed clock time is scaled by the rate: anchored at 10 s, 2 s later at rate 1.5 gives 13 s,
// which is then clamped to 0 and the duration.
Time Player::currentTime() const {
    if (!item_)
        return Time::zero();
    Time time = anchorTime_;
    if (rate_ > 0)
        time = anchorTime_ + Time::makeWithSeconds((Clock::now() - anchorClock_) * rate_, 90000);
    Time end = item_->duration();
    if (time > end)
        time = end;
    return time < Time::zero() ? Time::zero() : time;
}

void Player::reanchor() {
    anchorTime_ = currentTime();
    anchorClock_ = Clock::now();
    if (item_) {
        std::lock_guard lock(item_->mutex_);
        item_->position_ = anchorTime_;
    }
}

void Player::setRate(float rate) {
    // Non-finite and negative rates become 0. reanchor runs while rate_ still holds the old rate,
    // so the time up to now is counted at that rate.
    rate = std::isfinite(rate) ? std::max(0.0f, rate) : 0.0f;
    float before = rate_;
    reanchor();
    rate_ = rate;
    if (sink_) {
        if (rate_ > 0 && item_)
            sink_->resume();
        else
            sink_->pause();
    }
    if (rate_ > 0)
        scheduleTick();
    announceRate(before);
}

void Player::halt() {
    rate_ = 0;
    if (sink_)
        sink_->pause();
}

void Player::announceRate(float before) {
    if (rate_ == before)
        return;
    foundation::NotificationCenter::defaultCenter().post(rateDidChangeNotification, this);
}

void Player::setVolume(float volume) {
    volume_ = std::clamp(std::isfinite(volume) ? volume : 1.0f, 0.0f, 1.0f);
    if (sink_)
        sink_->setVolume(volume_);
}

void Player::setAudioSink(std::shared_ptr<AudioSink> sink) {
    // A null sink is replaced by a NullAudioSink, so sink_ stays set; when there is an item,
    // playback restarts at the anchor to feed the new sink.
    if (!sink)
        sink = std::make_shared<NullAudioSink>();
    sink_ = std::move(sink);
    sink_->setVolume(volume_);
    if (item_)
        startPlayback();
}

void Player::cancelSeeks() {
    for (auto& [generation, completion] : seeks_) {
        if (completion)
            DispatchQueue::main().async([done = completion] { done(false); });
    }
    seeks_.clear();
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    // reanchor stores the outgoing item's position in that item before it is released, so the item
    // resumes there if it is set again.
    reanchor();
    playback_.reset();
    cancelSeeks();
    item_ = std::move(item);
    if (!item_) {
        anchorTime_ = Time::zero();
        if (sink_)
            sink_->pause();
        return;
    }
    {
        std::lock_guard lock(item_->mutex_);
        anchorTime_ = item_->position_;
    }
    anchorClock_ = Clock::now();
    startPlayback();
    if (rate_ > 0) {
        if (sink_)
            sink_->resume();
        scheduleTick();
    }
}

void Player::startPlayback() {
    playback_.reset();
    // The ready callback holds only a weak reference and hops to the main queue, so it does not
    // keep the player alive.
    std::weak_ptr<Player> weak = weak_from_this();
    auto ready = [weak](uint64_t generation) {
        DispatchQueue::main().async([weak, generation] {
            if (auto player = weak.lock())
                player->seekReady(generation);
        });
    };
    playback_ = std::make_unique<PlayerItemPlayback>(item_, sink_, ready);
    playback_->start(anchorTime_);
}

void Player::seek(Time time, std::function<void(bool)> completion) {
    if (!item_ || !playback_ || !time.isNumeric()) {
        if (completion)
            DispatchQueue::main().async([done = completion] { done(false); });
        return;
    }
    Time end = item_->duration();
    time = std::clamp(time, Time::zero(), end);
    cancelSeeks();
    anchorTime_ = time;
    anchorClock_ = Clock::now();
    {
        std::lock_guard lock(item_->mutex_);
        item_->position_ = time;
        // Seeking before the end allows the end notification again; a seek to the end keeps the
        // earlier flag, so the end is not posted twice.
        if (time < end)
            item_->endPosted_ = false;
    }
    uint64_t generation = playback_->start(time);
    seeks_[generation] = std::move(completion);
    if (rate_ > 0)
        scheduleTick();
}

void Player::seekReady(uint64_t generation) {
    // Show the picture at the new position even while paused.
    deliver(rate_ > 0 ? currentTime() : anchorTime_);
    // A generation cancelled by a later seek is no longer in seeks_, so its readiness only shows a
    // picture.
    auto found = seeks_.find(generation);
    if (found == seeks_.end())
        return;
    auto completion = std::move(found->second);
    seeks_.erase(found);
    if (completion)
        completion(true);
}

void Player::deliver(Time upTo) {
    if (!playback_)
        return;
    auto frame = playback_->takeFrameDueAt(upTo);
    if (frame && output_)
        output_(frame->image, frame->time);
}

void Player::scheduleTick() {
    // Bumping the token invalidates any tick already scheduled. The interval is the shorter of the
    // frame duration and 1/30 s: at 24 fps ticks come every 1/30 s, at 60 fps every 1/60 s.
    uint64_t token = ++tickToken_;
    double interval = playback_ && playback_->hasVideo()
                          ? std::min(playback_->frameDuration().seconds(), 1.0 / 30)
                          : 1.0 / 30;
    std::weak_ptr<Player> weak = weak_from_this();
    DispatchQueue::main().asyncAfter(interval, [weak, token] {
        auto player = weak.lock();
        if (player && player->tickToken_ == token)
            player->tick();
    });
}

void Player::tick() {
    if (rate_ <= 0 || !item_ || !playback_)
        return;
    Time now = currentTime();
    playback_->setPosition(now);
    {
        std::lock_guard lock(item_->mutex_);
        item_->position_ = now;
    }
    Time end = item_->duration();
    if (end <= Time::zero()) {
        // Nothing playable (a file that could not be opened): the player
        // stands still and reports no end.
        float before = rate_;
        halt();
        announceRate(before);
        return;
    }
    if (now >= end) {
        deliver(end);
        reanchor();
        float before = rate_;
        halt();
        bool post = false;
        {
            std::lock_guard lock(item_->mutex_);
            post = !item_->endPosted_;
            item_->endPosted_ = true;
        }
        auto item = item_; // the handlers may replace it
        announceRate(before);
        if (post)
            foundation::NotificationCenter::defaultCenter().post(
                PlayerItem::didPlayToEndTimeNotification, item.get());
        return;
    }
    deliver(now);
    if (Clock::isManual()) {
        // A test's clock: every frame due by now is shown before the clock
        // moves on, however slow the machine.
        for (int round = 0; round < 64 && !playback_->waitUntilCaughtUp(now, 5.0); ++round)
            deliver(now);
        deliver(now);
    }
    scheduleTick();
}

} // namespace lumora::media
