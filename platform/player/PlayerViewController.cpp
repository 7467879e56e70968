/*
 * Builds a screen-sized root view holding a player view with its controls and a Close button at
 * the top right. setPlayer stores the player and hands it on to the player view, which exists from
 * construction, so setPlayer may come before loadView. close and viewWillDisappear both pause the
 * player, so sound stops whether the button or something else takes the screen away.
 */
#include "player/PlayerViewController.h"

#include "media/Player.h"
#include "player/PlayerView.h"
#include "ui/Button.h"
#include "ui/Screen.h"
#include "ui/View.h"

namespace lumora::player {

namespace {

constexpr double closeWidth = 72;
constexpr double closeHeight = 36;
constexpr double margin = 16;

} // namespace

PlayerViewController::PlayerViewController() : playerView_(std::make_shared<PlayerView>()) {}

PlayerViewController::~PlayerViewController() = default;

void PlayerViewController::setPlayer(std::shared_ptr<media::Player> player) {
    player_ = std::move(player);
    playerView_->setPlayer(player_);
}

void PlayerViewController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::black());
    playerView_->setFrame(root->bounds());
    playerView_->setShowsPlaybackControls(true);
    root->addSubview(playerView_);

    // Right edge one margin in from the screen's edge, top at twice the margin: on a 390-wide
    // screen the button lands at x 302, y 32.
    closeButton_ = std::make_shared<ui::Button>(
        gfx::Rect{area.size.width - margin - closeWidth, margin * 2, closeWidth, closeHeight});
    closeButton_->setTitle(std::string("Close"), ui::ControlStateNormal);
    closeButton_->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    closeButton_->setBackgroundColor(gfx::Color{0.2, 0.2, 0.22, 0.8});
    // A radius of half the height rounds the short sides into full semicircles.
    closeButton_->setCornerRadius(closeHeight / 2);
    closeButton_->setAccessibilityIdentifier(closeIdentifier);
    // Held weakly so the button's handler does not keep its own controller alive; the Responder
    // pointer is cast back to the controller when it fires.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    closeButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<PlayerViewController>(weak.lock()))
            self->close();
    });
    root->addSubview(closeButton_);
    setView(root);
}

void PlayerViewController::close() {
    // Pauses before dismissing; with no player, the button only dismisses.
    if (player_)
        player_->pause();
    dismiss(true);
}

void PlayerViewController::viewWillDisappear(bool animated) {
    // The base class runs first, then the pause.
    ui::ViewController::viewWillDisappear(animated);
    // Sound must not go on once the screen is gone.
    if (player_)
        player_->pause();
}

} // namespace lumora::player
