#include "common/PresentAlert.h"
#include "editor/BackplayViewController.h"
#include "engine/ReversalEngine.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "ui/View.h"

namespace lumora {

void BackplayViewController::showProgressIndicator(const std::string& status) {
    // The indicator's defaults are app-wide: set them here so it covers the
    // screen and swallows touches whatever screen showed it last, and no
    // tap can start a second run over this one.
    kits::ProgressHud::setDefaultStyle(kits::ProgressHudStyle::Light);
    kits::ProgressHud::setDefaultAnimationType(kits::ProgressHudAnimationType::Flat);
    kits::ProgressHud::setDefaultMaskType(kits::ProgressHudMaskType::Gradient);
    kits::ProgressHud::show(status);
}

void BackplayViewController::startReversal() {
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    ReversalEngine::reverse(newVideoUrl, [weak](foundation::Result<foundation::Url> result) {
        kits::ProgressHud::dismiss();
        auto editor = weak.lock();
        if (!editor)
            return;
        if (result)
            editor->showReversedVideo(result.value());
        else
            editor->showReversalFailure();
    });
}

void BackplayViewController::showReversedVideo(const foundation::Url& url) {
    newVideoUrl = url;
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak, url] {
        if (auto editor = weak.lock())
            editor->reloadPlayer(url);
    });
}

// The working video stays as it was; the editor says so while on screen.
void BackplayViewController::showReversalFailure() {
    if (!isViewLoaded() || !view()->window())
        return;
    presentAlert(*this, "Could not reverse the video",
                 "It could not be read or written. Your video is unchanged.", {"OK"}, {});
}

void BackplayViewController::reloadPlayer(const foundation::Url& url) {
    if (!player) {
        foundation::log("The editor has no player to show " + url.lastPathComponent());
        return;
    }
    player->seek(media::Time::zero());
    player->replaceCurrentItem(plainItem(url));
    player->play();
}

} // namespace lumora
