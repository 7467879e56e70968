/*
 * Builds the result screen in code and runs its save and share flow. The screen gets its inputs
 * through receiveResultInputs before the view loads. It lays out two bar buttons, a heading, an
 * image view with a clear container over it, Save and Share buttons and a row of five target
 * buttons. viewDidLoad either shows finalImage or plays the video in the container, looping it
 * through an end-of-play observer that viewWillDisappear and the destructor remove. Saving and
 * sharing go through the photo library, whose completions hop to the main queue and reach the
 * screen only through weak references. The library copy's URL is kept in savedCopy_, so Share
 * reuses it, and a Save after a share-only copy just reports success.
 */
#include "app/ShareViewController.h"

#include "app/UsageCounter.h"
#include "common/PresentAlert.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "kits/OpenInMenu.h"
#include "kits/ShareSheet.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "services/Application.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "services/SoundPlayer.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"
#include "vision/CutOutCompositor.h"

#include <array>

namespace lumora {

namespace {

// The bar buttons are squares of barButton points set sideMargin in from their edge; the heading,
// the stage and the button rows keep the same margin.
constexpr double sideMargin = 16;
constexpr double barButton = 44;
const gfx::Color ink = gfx::Color::rgb(30, 30, 36);
const gfx::Color accent = gfx::Color::rgb(88, 86, 214);

// One button of the bottom row: tag is set on the button, and picture names its image.
struct Target {
    int tag;
    const char* picture;
};

// Tags 1 to 5 pick the target in mediabuttonTapped.
constexpr std::array<Target, 5> targets{{
    {1, "btnFacebook"},
    {2, "btnInstagram"},
    {3, "btnTwitter"},
    {4, "btnWhatsApp"},
    {5, "btnMoreShare"},
}};

// The only action, Okay, has an empty handler; every save and share message on this screen goes
// through here.
void alertOkay(ui::ViewController& screen, std::optional<std::string> title, std::string message) {
    presentAlert(screen, std::move(title), std::move(message), {std::string("Okay")},
                 {[](const ui::AlertAction&) {}});
}

} // namespace

// The factory makes the screen with make_shared, which sharedScreen and the weak references below
// rely on.
void ShareViewController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<ShareViewController>(); });
}

ShareViewController::ShareViewController() : vcPlayer(std::make_shared<player::PlayerView>()) {}

// Also runs when the screen goes away without viewWillDisappear having removed the observer.
ShareViewController::~ShareViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(endOfPlayObserver_);
}

void ShareViewController::receiveResultInputs(const ResultScreenInputs& inputs) {
    isVideo = inputs.isVideo;
    videoURL = inputs.videoURL;
    finalImage = inputs.finalImage;
}

// shared_from_this needs the screen to be owned by a shared_ptr already, as registerScene's
// factory makes it.
std::shared_ptr<ShareViewController> ShareViewController::sharedScreen() {
    return std::static_pointer_cast<ShareViewController>(shared_from_this());
}

// All positions come from the main screen's bounds. For 390 by 844: top 50, the heading 270 wide
// between the bar buttons, the stage from 110 and 844 - 110 - 250 = 484 tall, Save and Share at
// 618, and the target row at 698.
void ShareViewController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(244, 244, 248));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Wraps a member action in a handler that holds the screen only weakly, so buttons kept by the
    // root view don't keep their screen alive; after the screen is gone a tap does nothing.
    auto act = [weak](void (ShareViewController::*action)(ui::Button*)) {
        return [weak, action](ui::Control& sender) {
            // Any sender that is not a Button becomes nullptr; the four actions wired this way
            // ignore their sender.
            if (auto self = std::static_pointer_cast<ShareViewController>(weak.lock()))
                ((*self).*action)(dynamic_cast<ui::Button*>(&sender));
        };
    };
    auto barButtonAt = [&](double x, double y, const char* picture, const char* identifier,
                           void (ShareViewController::*action)(ui::Button*)) {
        auto button = std::make_shared<ui::Button>(gfx::Rect{x, y, barButton, barButton});
        button->setImage(gfx::Image::named(picture), ui::ControlStateNormal);
        button->setAccessibilityIdentifier(identifier);
        button->addTarget(ui::ControlEvent::TouchUpInside, act(action));
        root->addSubview(button);
    };

    // Screens at least 812 points tall get the deeper top inset, 50 rather than 26.
    double top = area.size.height >= 812 ? 50 : 26;
    barButtonAt(sideMargin, top, "btnBack", "share.back", &ShareViewController::backBtn);
    barButtonAt(area.size.width - sideMargin - barButton, top, "btnMoreApps", "share.moreApps",
                &ShareViewController::moreAppsBtn);
    auto heading = std::make_shared<ui::Label>(gfx::Rect{
        sideMargin + barButton, top, area.size.width - 2 * (sideMargin + barButton), barButton});
    heading->setText("Your Result");
    heading->setFont(gfx::Font::system(19));
    heading->setTextColor(ink);
    heading->setTextAlignment(gfx::TextAlignment::Center);
    root->addSubview(heading);

    // The picture and the player share one frame; the player's container is
    // clear, so an empty one leaves the picture in view.
    double stageTop = top + barButton + 16;
    // The 250 points under the stage hold the Save and Share row and the target row.
    double stageHeight = area.size.height - stageTop - 250;
    gfx::Rect stage{sideMargin, stageTop, area.size.width - 2 * sideMargin, stageHeight};
    auto imageView = std::make_shared<ui::ImageView>(stage);
    imageView->setContentMode(ui::ContentMode::AspectFit);
    imageView->setBackgroundColor(gfx::Color::rgb(20, 20, 24));
    imageView->setCornerRadius(12);
    imageView->setClipsToBounds(true);
    imageView->setAccessibilityIdentifier("share.image");
    root->addSubview(imageView);
    finalImageVIew = imageView.get();
    auto container = std::make_shared<ui::View>(stage);
    container->setAccessibilityIdentifier("share.container");
    root->addSubview(container);
    containerView = container.get();

    double actionsTop = stageTop + stageHeight + 24;
    // Two equal buttons with a 12-point gap: (390 - 32 - 12) / 2 = 173 on a 390-point screen.
    double half = (area.size.width - 2 * sideMargin - 12) / 2;
    auto wideButton = [&](double x, const char* title, const char* picture, const char* identifier,
                          void (ShareViewController::*action)(ui::Button*)) {
        auto button = std::make_shared<ui::Button>(gfx::Rect{x, actionsTop, half, 52});
        button->setImage(gfx::Image::named(picture), ui::ControlStateNormal);
        button->setTitle(std::string(title), ui::ControlStateNormal);
        button->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
        button->setBackgroundColor(accent);
        button->setCornerRadius(26);
        button->setAccessibilityIdentifier(identifier);
        button->addTarget(ui::ControlEvent::TouchUpInside, act(action));
        root->addSubview(button);
    };
    wideButton(sideMargin, "Save", "btnSave", "share.save", &ShareViewController::saveBtn);
    wideButton(sideMargin + half + 12, "Share", "btnShare", "share.share",
               &ShareViewController::shareBtn);

    double targetSide = 52;
    double targetsTop = actionsTop + 52 + 28;
    // The width left after five 52-point buttons is split over four gaps: (390 - 32 - 260) / 4 =
    // 24.5, so the end buttons touch the margins.
    double spacing = (area.size.width - 2 * sideMargin - targetSide * targets.size()) /
                     static_cast<double>(targets.size() - 1);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto button = std::make_shared<ui::Button>(
            gfx::Rect{sideMargin + static_cast<double>(i) * (targetSide + spacing), targetsTop,
                      targetSide, targetSide});
        button->setTag(targets[i].tag);
        button->setImage(gfx::Image::named(targets[i].picture), ui::ControlStateNormal);
        button->setAccessibilityIdentifier("share.target." + std::to_string(targets[i].tag));
        button->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<ShareViewController>(weak.lock()))
                self->mediabuttonTapped(dynamic_cast<ui::Button*>(&sender));
        });
        root->addSubview(button);
    }
    setView(root);
}

// A picture is set in the image view even when empty, after a log line; a video with a URL starts
// the player; a video without one is only logged.
void ShareViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!isVideo) {
        if (finalImage.isEmpty())
            foundation::log("ShareViewController: opened without a picture to show");
        if (finalImageVIew) {
            finalImageVIew->setUserInteractionEnabled(true);
            finalImageVIew->setImage(finalImage);
        }
    } else if (!videoURL) {
        foundation::log("ShareViewController: opened without a video to show");
    } else {
        setupPlayer(*videoURL, containerView);
    }
    // The stored count is checked on each load; in this file only Save raises it.
    checkAppOpenedCountForReview();
}

void ShareViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto* navigation = navigationController();
    // Switched off so the edge swipe can't pop this screen.
    if (navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void ShareViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (!isVideo || !player)
        return;
    player->pause();
    // Removing the observer stops the end-of-play restart as well as the playback; the token is
    // emptied so the destructor gets an empty one rather than this one.
    foundation::NotificationCenter::defaultCenter().removeObserver(endOfPlayObserver_);
    endOfPlayObserver_ = {};
}

// Reads the container's bounds, so it needs loadView to have run; with a null container the player
// view gets no frame and no parent.
void ShareViewController::setupPlayer(const foundation::Url& url, ui::View* container) {
    player = media::Player::make(url);
    player->setAudioSink(services::SoundPlayer::makeSink());
    vcPlayer->setPlayer(player);
    vcPlayer->setBackgroundColor(gfx::Color{0, 0, 0, 0});
    if (container)
        vcPlayer->setFrame(container->bounds());
    vcPlayer->setShowsPlaybackControls(true);
    if (container)
        container->addSubview(vcPlayer);

    std::weak_ptr<ShareViewController> weak = sharedScreen();
    // Play starts by a trip through a global queue back to the main queue, so it begins after
    // viewDidLoad returns; only the weak reference makes the trip.
    foundation::DispatchQueue::global().async([weak] { playVideo(weak); });
    // The player belongs to the main thread, so the loop runs there
    // whoever posts the end of play.
    endOfPlayObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, player->currentItem().get(),
        foundation::DeliveryMode::MainQueue, [weak](const foundation::Notification&) {
            // Each end of play seeks to zero and plays again, looping until the observer is
            // removed.
            if (auto self = weak.lock())
                self->restartFromBeginning();
        });
}

void ShareViewController::restartFromBeginning() {
    if (!player)
        return;
    player->seek(media::Time::zero());
    player->play();
}

void ShareViewController::playVideo(const std::weak_ptr<ShareViewController>& screen) {
    foundation::DispatchQueue::main().async([screen] {
        auto self = screen.lock();
        if (self && self->player)
            self->player->play();
    });
}

// A share-only library copy is reported as saved instead of written again. The usage count rises
// on every tap, even when nothing gets saved.
void ShareViewController::saveBtn(ui::Button*) {
    if (!keepSharedCopy()) {
        if (isVideo)
            saveVideo();
        else
            saveImage();
    }
    incrementAppOpenedCount();
}

void ShareViewController::keepCopy(const foundation::Url& copy, bool onlyShared) {
    savedCopy_ = copy;
    savedCopyOnlyShared_ = onlyShared;
}

// Sharing put this item in the library already; saving it again would only
// leave the user two identical files.
bool ShareViewController::keepSharedCopy() {
    // The copy is adopted only while its file still exists; otherwise Save writes a new one.
    if (!savedCopyOnlyShared_ || !savedCopy_ ||
        !foundation::FileManager::defaultManager().fileExists(*savedCopy_))
        return false;
    // Cleared, so only the first Save after a share reuses the copy; a second tap saves anew.
    savedCopyOnlyShared_ = false;
    if (isVideo)
        tellVideoSaved();
    else
        imageDidFinishSavingWithError(finalImage, std::nullopt, nullptr);
    return true;
}

// A picture with nothing visible in it, such as a cut-out that found
// nobody over no background.
bool ShareViewController::hasNothingToShow() const {
    // A video never counts as blank here; a picture does when its visible share is zero.
    return !isVideo && vision::CutOutCompositor::visibleShare(finalImage) == 0;
}

void ShareViewController::saveImage() {
    // A blank picture is refused before any library call, leaving savedCopy_ unchanged.
    if (hasNothingToShow()) {
        alertOkay(*this, std::string("Nothing to save"),
                  "This picture is blank, so it was not saved.");
        return;
    }
    std::weak_ptr<ShareViewController> weak = sharedScreen();
    services::PhotoLibrary::shared().saveImage(
        finalImage, [weak, picture = finalImage](foundation::Result<foundation::Url> saved) {
            // The completion may arrive on another queue, so the screen is touched only after the
            // hop to the main queue, and not at all if it is gone.
            foundation::DispatchQueue::main().async([weak, picture, saved] {
                auto self = weak.lock();
                if (!self)
                    return;
                // A real save, so onlyShared is false and a later Share hands on this file with no
                // new save.
                if (saved)
                    self->keepCopy(saved.value(), false);
                self->imageDidFinishSavingWithError(
                    picture, saved ? std::nullopt : std::optional(saved.error()), nullptr);
            });
        });
}

// The picture and the context are ignored; error alone picks the error alert with its description
// or the untitled success alert.
void ShareViewController::imageDidFinishSavingWithError(
    const gfx::Image&, const std::optional<foundation::Error>& error, void*) {
    if (error)
        alertOkay(*this, std::string("Error while saving !"), error->description());
    else
        alertOkay(*this, std::string(), "Photo saved to gallery.");
}

// Without a URL only a log line is written; the user sees no alert.
void ShareViewController::saveVideo() {
    if (!videoURL) {
        foundation::log("ShareViewController: there is no video to save");
        return;
    }
    std::weak_ptr<ShareViewController> weak = sharedScreen();
    services::PhotoLibrary::shared().saveVideo(
        *videoURL, [weak](foundation::Result<foundation::Url> saved) {
            foundation::DispatchQueue::main().async([weak, saved] {
                auto self = weak.lock();
                if (!self)
                    return;
                // A refusal is told like a failed picture save rather than
                // passing without a word.
                if (saved) {
                    self->keepCopy(saved.value(), false);
                    self->tellVideoSaved();
                } else {
                    alertOkay(*self, std::string("Error while saving !"),
                              saved.error().description());
                }
            });
        });
}

void ShareViewController::tellVideoSaved() {
    alertOkay(*this, std::string("Saved !"), "Video saved to gallery.");
}

void ShareViewController::shareBtn(ui::Button*) {
    shareSavedCopy();
}

// Other applications get a file under a name a person would give it, in the
// user's own Lumora folder: the copy saved here, or a new one.
void ShareViewController::shareSavedCopy() {
    // Checked before anything is written: a video without a URL only logs, and a blank picture
    // gets an alert.
    if (isVideo && !videoURL) {
        foundation::log("ShareViewController: there is no video to share");
        return;
    }
    if (hasNothingToShow()) {
        alertOkay(*this, std::string("Nothing to share"), "This picture is blank.");
        return;
    }
    // Reuses the last library copy while its file exists, whether a save or an earlier share made
    // it.
    if (savedCopy_ && foundation::FileManager::defaultManager().fileExists(*savedCopy_)) {
        present(kits::ShareSheet::make(*savedCopy_), true);
        return;
    }
    // Otherwise the item is saved to the library first, and the share sheet gets the new copy's
    // URL.
    std::weak_ptr<ShareViewController> weak = sharedScreen();
    auto handOn = [weak](foundation::Result<foundation::Url> saved) {
        foundation::DispatchQueue::main().async([weak, saved] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!saved) {
                alertOkay(*self, std::string("Error while saving !"), saved.error().description());
                return;
            }
            // Marked share-only, so the next Save reports this copy instead of writing a
            // duplicate.
            self->keepCopy(saved.value(), true);
            self->present(kits::ShareSheet::make(saved.value()), true);
        });
    };
    if (isVideo)
        services::PhotoLibrary::shared().saveVideo(*videoURL, handOn);
    else
        services::PhotoLibrary::shared().saveImage(finalImage, handOn);
}

void ShareViewController::moreAppsBtn(ui::Button*) {
    // An address that doesn't parse makes the tap do nothing.
    auto url = foundation::Url::parse(services::PlatformSettings::storePageAddress());
    if (!url)
        return;
    services::Application::shared().openURL(*url);
}

// Outside a navigation controller the tap does nothing.
void ShareViewController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace lumora
