#include "editor/BackplayViewController.h"
#include "foundation/DispatchQueue.h"
#include "foundation/NotificationCenter.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "player/PlayerView.h"
#include "services/SoundPlayer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"

namespace lumora {

void BackplayViewController::setupPlayer(const foundation::Url& url) {
    player = media::Player::make(url);
    player->setAudioSink(services::SoundPlayer::makeSink());
    vcPlayer->setPlayer(player);
    vcPlayer->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0));
    vcPlayer->setFrame(playerView->bounds());
    vcPlayer->setShowsPlaybackControls(true);
    playerView->addSubview(vcPlayer);

    std::weak_ptr<media::Player> weakPlayer = player;
    foundation::DispatchQueue::main().async([weakPlayer] {
        if (auto started = weakPlayer.lock())
            started->play();
    });
    observeEndOfPlay(player->currentItem().get());
}

void BackplayViewController::observeEndOfPlay(const void* item) {
    std::weak_ptr<BackplayViewController> weak =
        std::static_pointer_cast<BackplayViewController>(shared_from_this());
    observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, item, foundation::DeliveryMode::MainQueue,
        [weak](const auto&...) {
            if (auto editor = weak.lock())
                editor->restartPlayback();
        }));
}

void BackplayViewController::layoutOverlayView() {
    overlayView->setFrame({0, 0, assetWidth.value_or(0), assetHeight.value_or(0)});
    overlayView->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0));
    overlayView->setCenter(playerView->center());
    containerView->addSubview(overlayView);
    containerView->sendSubviewToBack(overlayView.get());
    overlayView->setClipsToBounds(true);
}

int64_t BackplayViewController::videoOrientation(const std::shared_ptr<media::Asset>& of) {
    auto tracks = of->tracks(media::MediaType::Video);
    assetVideoTrack = tracks.empty() ? nullptr : tracks.back();
    if (!assetVideoTrack)
        return 3;
    gfx::Size size = assetVideoTrack->naturalSize();
    gfx::AffineTransform t = assetVideoTrack->preferredTransform();
    if (t.tx == size.width && t.ty == size.height)
        return 3;
    if (t.tx == 0 && t.ty == 0)
        return 4;
    if (t.tx == 0 && t.ty == size.width)
        return 2;
    return 1;
}

std::shared_ptr<media::PlayerItem> BackplayViewController::plainItem(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto item = media::PlayerItem::make(asset);
    item->setVideoComposition(media::VideoComposition::fromPropertiesOfAsset(asset));
    return item;
}

void BackplayViewController::restartPlayback() {
    if (!player)
        return;
    player->seek(media::Time::zero());
    player->play();
}

void BackplayViewController::handlePanGestureWithSender(ui::PanGestureRecognizer& sender) {
    sender.moveViewByTranslation(playerView);
}

void BackplayViewController::pinchRecognizedWithPinch(ui::PinchGestureRecognizer& pinch) {
    using State = ui::GestureRecognizer::State;
    ui::View* view = pinch.view();
    if (!view)
        return;
    if (pinch.state() == State::Began || pinch.state() == State::Changed) {
        view->setTransform(view->transform().scaledBy(pinch.scale(), pinch.scale()));
        pinch.setScale(1);
    }
}

void BackplayViewController::handleRotateWithRecognizer(ui::RotationGestureRecognizer& recognizer) {
    ui::View* view = recognizer.view();
    if (!view)
        return;
    view->setTransform(view->transform().rotatedBy(recognizer.rotation()));
    recognizer.setRotation(0);
}

} // namespace lumora
