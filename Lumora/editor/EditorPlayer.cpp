/*
 * Runs the editor's preview player and the overlay that sits on its picture. setupPlayer makes the
 * player and hands it to vcPlayer, and each item given to the player is watched through
 * observeEndOfPlay, so play restarts from zero and loops. sizeOverlayView works out the size of
 * the shown picture from the video track that videoOrientation stores. layoutOverlayView then
 * places the overlay at that size over the player view. The gesture handlers move, scale and
 * rotate views step by step, resetting each recognizer after every change.
 */
#include "editor/BackplayViewController.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "player/PlayerView.h"
#include "services/SoundPlayer.h"
#include "ui/ContentMode.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"

namespace lumora {

void BackplayViewController::setupPlayer(const foundation::Url& url) {
    player = media::Player::make(url);
    // The audio goes through the app's sound player sink rather than the player's default output.
    player->setAudioSink(services::SoundPlayer::makeSink());
    vcPlayer->setPlayer(player);
    vcPlayer->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0));
    vcPlayer->setFrame(playerView->bounds());
    vcPlayer->setShowsPlaybackControls(true);
    playerView->addSubview(vcPlayer);

    std::weak_ptr<media::Player> weakPlayer = player;
    // Play starts on a later turn of the main queue; the weak pointer means a player dropped in
    // the meantime is not kept alive or started.
    foundation::DispatchQueue::main().async([weakPlayer] {
        if (auto started = weakPlayer.lock())
            started->play();
    });
    // The end of the first item is watched like every later one, so the video loops from the
    // start.
    observeEndOfPlay(player->currentItem().get());
}

void BackplayViewController::observeEndOfPlay(const void* item) {
    std::weak_ptr<BackplayViewController> weak =
        std::static_pointer_cast<BackplayViewController>(shared_from_this());
    // Each call adds a new observer token to observers_; only the end of the given item is
    // matched, and the handler runs on the main queue.
    observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, item, foundation::DeliveryMode::MainQueue,
        [weak](const auto&...) {
            if (auto editor = weak.lock())
                editor->restartPlayback();
        }));
}

void BackplayViewController::layoutOverlayView() {
    // Unset sizes read as zero; sizeOverlayView sets them before this is meant to run.
    overlayView->setFrame({0, 0, assetWidth.value_or(0), assetHeight.value_or(0)});
    overlayView->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0));
    overlayView->setCenter(playerView->center());
    containerView->addSubview(overlayView);
    // The overlay goes behind the container's other subviews, and clipping keeps anything placed
    // on it inside the picture.
    containerView->sendSubviewToBack(overlayView.get());
    overlayView->setClipsToBounds(true);
}

// The overlay covers exactly the picture the player shows, upright and
// aspect-fitted in the player view: what is placed on it is burned in where
// it was placed, and nothing on it hangs over the black bands.
void BackplayViewController::sizeOverlayView() {
    gfx::Rect area = playerView->bounds();
    // The call is made for its side effect: it sets assetVideoTrack, and the returned orientation
    // is not used here.
    videoOrientation(media::Asset::make(*selectedUrl));
    gfx::Size natural = assetVideoTrack ? assetVideoTrack->naturalSize() : gfx::Size{};
    if (natural.width <= 0 || natural.height <= 0) {
        // Nothing to size the overlay from: it covers the player view.
        foundation::log("The editor's video has no picture to size the overlay from");
        assetWidth = area.width();
        assetHeight = area.height();
        return;
    }
    gfx::Size upright = assetVideoTrack->preferredTransform().boundingSize(natural);
    // For example, a 1920×1080 track turned a quarter turn stands as 1080×1920; in a 375×600 view
    // the fit scale is min(375/1080, 600/1920) = 0.3125, so the overlay is 337.5×600.
    gfx::Rect shown = ui::contentRect(ui::ContentMode::AspectFit, upright, area);
    assetWidth = shown.width();
    assetHeight = shown.height();
}

// The turn decides, not the offset: many files turn their pictures about
// the origin and give no offset at all.
int64_t BackplayViewController::videoOrientation(const std::shared_ptr<media::Asset>& of) {
    auto tracks = of->tracks(media::MediaType::Video);
    // The last video track is the one used, and it is stored for the caller.
    assetVideoTrack = tracks.empty() ? nullptr : tracks.back();
    // With no video track the result is 3, the same as for a half turn.
    if (!assetVideoTrack)
        return 3;
    // A transform that is not a whole number of quarter turns reads as zero turns and gives 4.
    switch (assetVideoTrack->preferredTransform().quarterTurns().value_or(0)) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 4;
    }
}

std::shared_ptr<media::PlayerItem> BackplayViewController::plainItem(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto item = media::PlayerItem::make(asset);
    // The item's composition is built from the asset's own properties, so its frames are drawn the
    // way the asset itself asks.
    item->setVideoComposition(media::VideoComposition::fromPropertiesOfAsset(asset));
    return item;
}

void BackplayViewController::restartPlayback() {
    if (!player)
        return;
    // Seeking back to zero before playing is what makes the end-of-play observer loop the video.
    player->seek(media::Time::zero());
    player->play();
}

void BackplayViewController::handlePanGestureWithSender(ui::PanGestureRecognizer& sender) {
    // Pans always move the player view, whatever view the recognizer is attached to.
    sender.moveViewByTranslation(playerView);
}

void BackplayViewController::pinchRecognizedWithPinch(ui::PinchGestureRecognizer& pinch) {
    using State = ui::GestureRecognizer::State;
    ui::View* view = pinch.view();
    if (!view)
        return;
    if (pinch.state() == State::Began || pinch.state() == State::Changed) {
        view->setTransform(view->transform().scaledBy(pinch.scale(), pinch.scale()));
        // Resetting the scale to 1 makes each step apply only the change since the last one; a
        // pinch to 1.2 and then to 1.32 applies 1.2 and then 1.1. Ended and cancelled states
        // change nothing.
        pinch.setScale(1);
    }
}

void BackplayViewController::handleRotateWithRecognizer(ui::RotationGestureRecognizer& recognizer) {
    ui::View* view = recognizer.view();
    if (!view)
        return;
    view->setTransform(view->transform().rotatedBy(recognizer.rotation()));
    // The rotation is reset after each step so that it adds up, like the pinch, on the
    // recognizer's own view.
    recognizer.setRotation(0);
}

} // namespace lumora
