/*
 * Builds a black view holding a frame view, a play/pause button and a scrubber, and wires them to
 * a player. setPlayer installs a video-output callback that puts each frame into the frame view
 * and moves the scrubber to time over duration. It also installs a rate observer that refreshes
 * the button title; both capture the view weakly. The scrubber maps its 0..1 value back to seconds
 * and seeks. togglePlayback pauses a playing player, or plays one, first rewinding it when it
 * stands at its end. build must run before layoutSubviews or refreshControls, because both
 * dereference the subviews.
 */
#include "player/PlayerView.h"

#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/VideoFrameView.h"
#include "ui/Button.h"
#include "ui/Slider.h"

#include <algorithm>

namespace lumora::player {

namespace {
constexpr double controlsHeight = 44;
// Ticks per second for scrub seek times: a value of 0.25 on a 10 s item seeks to 2.5 s, which is
// 1500 ticks.
constexpr int32_t scrubTimescale = 600;
} // namespace

PlayerView::PlayerView() {
    build();
}

PlayerView::PlayerView(const gfx::Rect& frame) : ui::View(frame) {
    build();
}

void PlayerView::build() {
    setBackgroundColor(gfx::Color::rgb(0, 0, 0));
    frameView_ = std::make_shared<VideoFrameView>(bounds());
    frameView_->setAccessibilityIdentifier("player.video");
    addSubview(frameView_);

    playPause_ = std::make_shared<ui::Button>();
    playPause_->setAccessibilityIdentifier("player.playPause");
    playPause_->setTitleColor(gfx::Color::rgb(255, 255, 255), ui::ControlStateNormal);
    // A dark backing keeps the white caption readable over light video.
    playPause_->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.5));
    playPause_->setCornerRadius(10);
    playPause_->addTarget(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control&) { togglePlayback(); });
    addSubview(playPause_);

    scrubber_ = std::make_shared<ui::Slider>(gfx::Rect{});
    scrubber_->setAccessibilityIdentifier("player.scrubber");
    scrubber_->setMinimumValue(0);
    scrubber_->setMaximumValue(1);
    scrubber_->setValue(0);
    // Maps the slider's 0..1 value onto the item's duration. For example, 0.5 on an 8 s item seeks
    // to 4 s. With no player, no item, or a duration that is zero, negative or NaN, nothing is
    // sought; the negated comparison is what catches NaN.
    scrubber_->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) {
        if (!player_ || !player_->currentItem())
            return;
        double length = player_->currentItem()->duration().seconds();
        if (!(length > 0))
            return;
        player_->seek(media::Time::makeWithSeconds(scrubber_->value() * length, scrubTimescale));
    });
    addSubview(scrubber_);
    // Sets the initial "Play" title and places the subviews in the current bounds.
    refreshControls();
    layoutSubviews();
}

PlayerView::~PlayerView() {
    stopObservingRate();
}

void PlayerView::stopObservingRate() {
    // The token is reset after removal, so a second call, from setPlayer and then the destructor,
    // does nothing.
    if (rateObserver_.isValid())
        foundation::NotificationCenter::defaultCenter().removeObserver(rateObserver_);
    rateObserver_ = {};
}

void PlayerView::setPlayer(std::shared_ptr<media::Player> player) {
    // The old player's output is cleared first, so it stops delivering frames into this view.
    if (player_)
        player_->setVideoOutput({});
    stopObservingRate();
    player_ = std::move(player);
    // Drops the old player's last picture, so it is not shown for the new player or after
    // detaching.
    frameView_->clearFrame();
    // The rate observer is registered for this player only, and it runs on whichever thread posts
    // the change.
    if (player_) {
        // The view may go before the player does: hold it weakly.
        std::weak_ptr<ui::View> weak = sharedView();
        player_->setVideoOutput([weak](const gfx::Image& frame, media::Time time) {
            if (auto view = weak.lock())
                static_cast<PlayerView&>(*view).showFrame(frame, time.seconds());
        });
        // The player stops by itself at the end, and others pause it too.
        rateObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
            media::Player::rateDidChangeNotification, player_.get(),
            foundation::DeliveryMode::PostingThread, [weak](const foundation::Notification&) {
                if (auto view = weak.lock())
                    static_cast<PlayerView&>(*view).refreshControls();
            });
    }
    // Shows the new player's state, or "Play" when the player is null.
    refreshControls();
}

void PlayerView::setShowsPlaybackControls(bool shows) {
    // Hiding only affects visibility; layoutSubviews still places both controls.
    showsControls_ = shows;
    playPause_->setHidden(!shows);
    scrubber_->setHidden(!shows);
}

void PlayerView::togglePlayback() {
    if (!player_)
        return;
    // Any nonzero rate counts as playing, including a negative one.
    if (player_->rate() != 0) {
        player_->pause();
        return;
    }
    auto item = player_->currentItem();
    // At or past the end of an item with a positive duration, the player rewinds to zero first;
    // otherwise play would be asked from the end position.
    if (item && item->duration() > media::Time::zero() &&
        player_->currentTime() >= item->duration())
        player_->seek(media::Time::zero());
    player_->play();
}

// The scrubber moves to seconds over duration, clamped to [0, 1]: 3 s of 12 s gives 0.25. A zero
// or unknown duration leaves the scrubber where it is.
void PlayerView::showFrame(const gfx::Image& frame, double seconds) {
    frameView_->setFrame(frame);
    if (player_ && player_->currentItem()) {
        double length = player_->currentItem()->duration().seconds();
        if (length > 0)
            scrubber_->setValue(float(std::clamp(seconds / length, 0.0, 1.0)));
    }
    // Refreshing on every frame keeps the title right even if a rate change went unobserved.
    refreshControls();
}

void PlayerView::refreshControls() {
    bool playing = player_ && player_->rate() != 0;
    playPause_->setTitle(playing ? "Pause" : "Play", ui::ControlStateNormal);
}

// Controls share a 44-high strip at the bottom edge: the button sits at x 8 and is 64 wide, and
// the scrubber runs from x 80 to 16 short of the right edge. A width of 400 gives a 304-wide
// scrubber; narrower views clamp it at 0.
void PlayerView::layoutSubviews() {
    gfx::Rect area = bounds();
    frameView_->setFrame(area);
    double y = area.size.height - controlsHeight;
    playPause_->setFrame({{8, y}, {64, controlsHeight}});
    scrubber_->setFrame({{80, y}, {std::max(0.0, area.size.width - 96), controlsHeight}});
}

} // namespace lumora::player
