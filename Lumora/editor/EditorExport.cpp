#include "common/ResultScreenFactory.h"
#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/GraphicsContext.h"
#include "kits/ProgressHud.h"
#include "kits/StickerView.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "ui/NavigationController.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "vision/VideoWatermarkProcessor.h"
#include "vision/WatermarkElement.h"
#include "vision/WatermarkMediaItem.h"

#include <cmath>

namespace lumora {

namespace {

// The overlay as the video's stored pictures need it. A phone's portrait
// video stores landscape pictures and a turn to show them upright: the
// overlay is spread over the upright picture the user saw, then turned back
// into the stored one, so it lands upright where it was placed.
std::optional<gfx::Image> overlayForStoredPictures(const gfx::Image& overlay,
                                                   const media::AssetTrack& track) {
    gfx::Size stored = track.naturalSize();
    gfx::AffineTransform shown = track.preferredTransform().anchored(stored);
    if (shown.determinant() == 0)
        shown = gfx::AffineTransform::identity();
    gfx::Size upright = shown.boundingSize(stored);
    auto context = gfx::GraphicsContext::imageContext(
        {std::round(stored.width), std::round(stored.height)}, false, 1);
    if (!context)
        return std::nullopt;
    context->concat(shown.inverted());
    context->drawImage(overlay, {0, 0, upright.width, upright.height});
    return context->makeImage();
}

} // namespace

void BackplayViewController::shareBtn(ui::Button*) {
    exportAndShare();
}

void BackplayViewController::exportAndShare() {
    if (!isStickerAdded && !isTextAdded) {
        pushShareScreen();
        return;
    }
    showProgressIndicator("Creating..");
    if (auto selected = selectedStickerView())
        selected->hideEditingHandles();
    if (!newVideoUrl)
        return burnInFailed("The overlay was not burned in: there is no working video");
    auto overlay = renderOverlay();
    if (!overlay)
        return burnInFailed("The overlay was not burned in: it could not be drawn");
    auto tracks = media::Asset::make(*newVideoUrl)->tracks(media::MediaType::Video);
    if (tracks.empty())
        return burnInFailed("The overlay was not burned in: the video has no video track");
    auto picture = overlayForStoredPictures(*overlay, *tracks.front());
    if (!picture)
        return burnInFailed("The overlay was not burned in: it could not be drawn");
    auto item = vision::WatermarkMediaItem::withUrl(*newVideoUrl);
    if (!item)
        return burnInFailed("The overlay was not burned in: the video could not be opened");
    auto element = vision::WatermarkElement::withImage(*picture);
    gfx::Size natural = tracks.front()->naturalSize();
    element->setFrame({0, 0, natural.width, natural.height});
    item->addElements({element});
    startBurnIn(item);
}

// The overlay as the user sees it, at the screen's scale; transparent where
// nothing lies on it.
std::optional<gfx::Image> BackplayViewController::renderOverlay() {
    auto context = gfx::GraphicsContext::imageContext(overlayView->bounds().size, false,
                                                      ui::Screen::main().scale());
    if (!context)
        return std::nullopt;
    ui::Renderer::drawContent(*overlayView, *context);
    return context->makeImage();
}

void BackplayViewController::startBurnIn(const std::shared_ptr<vision::WatermarkMediaItem>& item) {
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    const bool stickers = isStickerAdded, texts = isTextAdded;
    vision::VideoWatermarkProcessor::make()->process(
        item, [weak, stickers, texts](foundation::Result<foundation::Url> result) {
            foundation::DispatchQueue::main().async([weak, result, stickers, texts] {
                if (auto editor = weak.lock())
                    editor->burnInFinished(result, stickers, texts);
                else
                    kits::ProgressHud::dismiss();
            });
        });
    isStickerAdded = false;
    isTextAdded = false;
}

void BackplayViewController::burnInFinished(const foundation::Result<foundation::Url>& result,
                                            bool stickerAdded, bool textAdded) {
    if (!result) {
        // The objects are still on the overlay: the next share burns them in.
        isStickerAdded = stickerAdded;
        isTextAdded = textAdded;
        burnInFailed("The overlay was not burned in: " + result.error().description());
        return;
    }
    adoptBurnedInVideo(result.value());
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak] {
        if (auto editor = weak.lock())
            editor->finishBurnIn();
    });
}

// The objects are in the pictures now: they leave the overlay, which goes
// behind the player, and the new file plays from a pause, without looping.
void BackplayViewController::adoptBurnedInVideo(const foundation::Url& url) {
    newVideoUrl = url;
    for (const auto& sticker : allStickerView)
        sticker->removeFromSuperview();
    for (const auto& text : allTxtStickerView)
        text->removeFromSuperview();
    if (containerView)
        containerView->sendSubviewToBack(overlayView.get());
    if (!player) {
        foundation::log("The editor has no player to show " + url.lastPathComponent());
        return;
    }
    player->replaceCurrentItem(plainItem(url));
    player->pause();
}

void BackplayViewController::finishBurnIn() {
    kits::ProgressHud::dismiss();
    pushShareScreen();
}

// The working video and the objects stay as they were.
void BackplayViewController::burnInFailed(const std::string& line) {
    foundation::log(line);
    kits::ProgressHud::dismiss();
}

void BackplayViewController::pushShareScreen() {
    auto* navigation = navigationController();
    if (!navigation)
        return;
    ResultScreenInputs inputs;
    inputs.isVideo = true;
    inputs.videoURL = newVideoUrl;
    auto result = makeResultScreen(*this, inputs);
    if (!result) {
        foundation::log("The editor cannot show the result screen");
        return;
    }
    navigation->pushViewController(result, true);
}

} // namespace lumora
