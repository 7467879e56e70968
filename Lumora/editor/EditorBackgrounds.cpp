#include "common/FillResize.h"
#include "common/NameTables.h"
#include "common/PresentAlert.h"
#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "kits/ProgressHud.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "vision/PersonSegmentation.h"

namespace lumora {

void BackplayViewController::framebuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    frameStrip_.choose(*sender);

    auto row = size_t(std::max(0, sender->tag()));
    if (row == 0)
        showPlainWorkingVideo();
    else if (row < frameImageNames().size())
        replaceBackground(row);
}

// Row 0 goes back to the working video; a pending result stays pending.
void BackplayViewController::showPlainWorkingVideo() {
    if (player && newVideoUrl) {
        player->replaceCurrentItem(media::PlayerItem::make(*newVideoUrl));
        player->play();
    }
    isFrameApplied = false;
}

// Always from the working video, so backgrounds never stack. The indicator
// swallows touches until the result is in, so one replacement runs at a time.
void BackplayViewController::replaceBackground(size_t row) {
    showProgressIndicator("Please wait");
    vision::PersonSegmentation segmentation;
    auto picture = gfx::Image::named(frameImageNames()[row]);
    auto fitted = picture ? aspectFillImage(*picture, overlayView->bounds().size) : std::nullopt;
    if (!fitted || !newVideoUrl) {
        foundation::log(fitted ? "There is no video to put the background behind"
                               : "No background picture for row " + std::to_string(row));
        kits::ProgressHud::dismiss();
        return;
    }
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    segmentation.replaceVideoBackground(
        *newVideoUrl, *fitted, [weak](vision::VideoBackgroundReplacement::Outcome outcome) {
            foundation::DispatchQueue::main().async([weak, outcome] {
                auto editor = weak.lock();
                if (!editor)
                    kits::ProgressHud::dismiss();
                else if (outcome.noPersonFound)
                    editor->noPersonFound();
                else
                    editor->backgroundSwapFinished(outcome.movie);
            });
        });
    isFrameApplied = true;
}

// Behind nobody the background would fill every frame: the video stays as
// it was, and the user learns why.
void BackplayViewController::noPersonFound() {
    kits::ProgressHud::dismiss();
    presentAlert(*this, std::string("No person found"),
                 std::string("There is no person in this video to put a background behind, so "
                             "the video stays as it was."),
                 {std::string("OK")}, {});
}

// On the main queue. A failed replacement changes nothing but the indicator.
void BackplayViewController::backgroundSwapFinished(const std::optional<foundation::Url>& url) {
    kits::ProgressHud::dismiss();
    if (!url)
        return;
    if (player) {
        player->replaceCurrentItem(media::PlayerItem::make(*url));
        player->play();
    }
    newURL = url;
}

} // namespace lumora
