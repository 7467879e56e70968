/*
 * Shows a sound that was just extracted, on a screen with back, play/pause and share buttons built
 * in code. receiveHomeInputs must set audioURL before the view loads, because loadView labels the
 * screen with the file's name. Each play makes a new sound player and registers a fresh
 * end-of-play observer, which resets the button; the destructor removes the latest one. Sharing
 * makes a correctly named copy on a background queue, hands it to handOn on the main queue, and
 * reuses it while the file still exists.
 */
#include "app/AudioShareController.h"

#include "app/UsageCounter.h"
#include "common/PresentAlert.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "kits/ShareSheet.h"
#include "kits/Toast.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "services/MusicLibrary.h"
#include "services/SavedItemFolder.h"
#include "services/SoundPlayer.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

namespace lumora {

namespace {

constexpr double sideMargin = 16;
// Side of the square back button; the title label spans the width left between a margin plus a
// button on each side.
constexpr double barButton = 44;
constexpr double playSide = 120;
const gfx::Color ink = gfx::Color::rgb(30, 30, 36);

// Every label made here is centred and uses the system font at the given size.
std::shared_ptr<ui::Label> label(const gfx::Rect& frame, const std::string& text, double size,
                                 gfx::Color color) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setText(text);
    made->setFont(gfx::Font::system(size));
    made->setTextColor(color);
    made->setTextAlignment(gfx::TextAlignment::Center);
    return made;
}

} // namespace

// The storyboard builds a fresh controller for this identifier; its sound arrives afterwards
// through receiveHomeInputs.
void AudioShareController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<AudioShareController>(); });
}

AudioShareController::~AudioShareController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(endOfPlayObserver_);
}

// Must come before the view loads: loadView reads audioURL for the name label, and viewDidLoad
// logs when it is missing.
void AudioShareController::receiveHomeInputs(const HomeRouteInputs& inputs) {
    audioURL = inputs.audioURL;
}

void AudioShareController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(244, 244, 248));
    // Buttons capture only a weak reference, so they don't keep the controller alive; act turns a
    // member function into a handler that does nothing once the controller is gone.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto act = [weak](void (AudioShareController::*action)(ui::Button*)) {
        return [weak, action](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<AudioShareController>(weak.lock()))
                ((*self).*action)(dynamic_cast<ui::Button*>(&sender));
        };
    };

    // The bar sits 50 points down on screens at least 812 points tall, 26 otherwise.
    double top = area.size.height >= 812 ? 50 : 26;
    auto back = std::make_shared<ui::Button>(gfx::Rect{sideMargin, top, barButton, barButton});
    back->setImage(gfx::Image::named("btnBack"), ui::ControlStateNormal);
    back->setAccessibilityIdentifier("audioShare.back");
    back->addTarget(ui::ControlEvent::TouchUpInside, act(&AudioShareController::backBtn));
    root->addSubview(back);
    root->addSubview(label(
        {sideMargin + barButton, top, area.size.width - 2 * (sideMargin + barButton), barButton},
        "Extracted Audio", 19, ink));

    // The play button is centred at 42% of the height: on an 812-point screen its centre is near
    // 341 and its top edge near 281.
    double middle = area.size.height * 0.42;
    auto play = std::make_shared<ui::Button>(
        gfx::Rect{area.midX() - playSide / 2, middle - playSide / 2, playSide, playSide});
    play->setImage(gfx::Image::named("playShare"), ui::ControlStateNormal);
    play->setImage(gfx::Image::named("pauseShare"), ui::ControlStateSelected);
    play->setAccessibilityIdentifier("audioShare.play");
    play->addTarget(ui::ControlEvent::TouchUpInside, act(&AudioShareController::playBtnTapped));
    root->addSubview(play);
    // Non-owning pointer used later to swap the button's images.
    playBtn = play.get();

    // The name label is empty when no file was passed in.
    std::string name = audioURL ? audioURL->lastPathComponent() : std::string();
    root->addSubview(
        label({sideMargin, middle + playSide / 2 + 20, area.size.width - 2 * sideMargin, 24}, name,
              15, gfx::Color::rgb(110, 110, 120)));

    double shareWidth = 220;
    // Centred, 150 points above the bottom edge; the corner radius of 26 is half the 52-point
    // height, so the ends are round.
    auto share = std::make_shared<ui::Button>(
        gfx::Rect{area.midX() - shareWidth / 2, area.size.height - 150, shareWidth, 52});
    share->setImage(gfx::Image::named("btnShare"), ui::ControlStateNormal);
    share->setTitle(std::string("Share"), ui::ControlStateNormal);
    share->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    share->setBackgroundColor(gfx::Color::rgb(88, 86, 214));
    share->setCornerRadius(26);
    share->setAccessibilityIdentifier("audioShare.share");
    share->addTarget(ui::ControlEvent::TouchUpInside, act(&AudioShareController::shareBtn));
    root->addSubview(share);

    setView(root);
}

void AudioShareController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!audioURL)
        foundation::log("AudioShareController: opened without an audio file");
    kits::Toast::show(*view(), "Successfully Converted.", 3.0, kits::ToastPosition::Center);
    checkAppOpenedCountForReview();
}

// Playback pauses on leaving, but the play button keeps its selected state.
void AudioShareController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (player)
        player->pause();
}

void AudioShareController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

// Selection is flipped first, so the branch follows the new state; selecting calls playAudio,
// which makes a new player, so a paused sound starts over rather than resuming.
void AudioShareController::playBtnTapped(ui::Button* sender) {
    if (!sender)
        return;
    sender->setSelected(!sender->isSelected());
    if (sender->isSelected()) {
        if (audioURL)
            playAudio(*audioURL);
        if (playBtn)
            playBtn->setImage(gfx::Image::named("pauseShare"), ui::ControlStateSelected);
        return;
    }
    if (player)
        player->pause();
    if (playBtn)
        playBtn->setImage(gfx::Image::named("playShare"), ui::ControlStateNormal);
}

// Each call replaces the player, so watchForTheEnd must follow to watch the new player's item.
void AudioShareController::playAudio(const foundation::Url& url) {
    player = std::make_shared<services::SoundPlayer>(url);
    player->setVolume(1.0F);
    player->play();
    watchForTheEnd();
}

// The previous registration is removed first, so at most one observer is live; without a current
// item nothing is watched.
void AudioShareController::watchForTheEnd() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserver(endOfPlayObserver_);
    endOfPlayObserver_ = {};
    auto item = player ? player->player()->currentItem() : nullptr;
    if (!item)
        return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    std::weak_ptr<services::SoundPlayer> played = player;
    // Delivered on the main queue, where the button's state and images are changed.
    endOfPlayObserver_ = center.addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, item.get(),
        foundation::DeliveryMode::MainQueue, [weak, played](const foundation::Notification&) {
            auto self = std::static_pointer_cast<AudioShareController>(weak.lock());
            // Only the latest play speaks for the button.
            if (!self || self->player != played.lock() || !self->playBtn)
                return;
            self->playBtn->setSelected(false);
            self->playBtn->setImage(gfx::Image::named("playShare"), ui::ControlStateNormal);
        });
}

// The working file's fixed name says MP3 while it holds AIFF data, and an
// application that receives it trusts the name: it gets a copy named for
// what it is, in the user's own music folder.
void AudioShareController::shareBtn(ui::Button*) {
    if (!audioURL)
        return;
    // A copy made earlier is shared again without copying, as long as its file still exists.
    if (sharedCopy_ && foundation::FileManager::defaultManager().fileExists(*sharedCopy_)) {
        present(kits::ShareSheet::make(*sharedCopy_), true);
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The copy is made off the main thread with the path captured by value; the result returns to
    // the main queue and reaches handOn only if the controller still exists.
    foundation::DispatchQueue::global().async([weak, working = *audioURL] {
        auto copy = services::SavedItemFolder(services::MusicLibrary::shared().folder())
                        .storeCopy(working, "aiff", "sound");
        foundation::DispatchQueue::main().async([weak, copy] {
            if (auto self = std::static_pointer_cast<AudioShareController>(weak.lock()))
                self->handOn(copy);
        });
    });
}

// On failure it logs and shows the reason in an alert, leaving sharedCopy_ untouched so the next
// tap copies again; on success the copy is remembered and shared.
void AudioShareController::handOn(const foundation::Result<foundation::Url>& copy) {
    if (!copy) {
        foundation::log("AudioShareController: could not copy the sound to share it: " +
                        copy.error().description());
        presentAlert(*this, std::string("Could not share"), copy.error().description(),
                     {std::string("OK")}, {[](const ui::AlertAction&) {}});
        return;
    }
    sharedCopy_ = copy.value();
    present(kits::ShareSheet::make(copy.value()), true);
}

} // namespace lumora
