/*
 * Routes the adjustment panel's slider and filter calls on BackplayViewController into its
 * StillAdjustments, and prepares the still picture those adjustments are shown on. A slider move
 * looks up the current row, runs that row's apply function and stores the value. Brightness,
 * contrast and saturation all go through the colour-controls path, each with its own key.
 * takeStillPicture grabs a frame from the working video and shows it in rearImageView over the
 * player's video.
 */
#include "editor/AdjustmentRow.h"
#include "editor/BackplayViewController.h"
#include "foundation/Log.h"
#include "imaging/FilterKeys.h"
#include "media/Asset.h"
#include "media/ImageGenerator.h"
#include "media/Player.h"
#include "player/PlayerView.h"
#include "player/VideoFrameView.h"
#include "ui/ImageView.h"
#include "ui/Slider.h"

namespace lumora {

namespace {

using Adjustment = StillAdjustments::Adjustment;

} // namespace

void BackplayViewController::effectSliderChanged(ui::Slider* sender) {
    if (!sender)
        return;
    float value = sender->value();
    const auto& rows = adjustmentRows();
    // effectTag is one-based: tag 1 picks rows[0]. A tag of zero or past the last row applies
    // nothing, but the tap is still recorded below.
    if (effectTag >= 1 && effectTag <= int64_t(rows.size())) {
        const AdjustmentRow& row = rows[size_t(effectTag - 1)];
        (this->*row.apply)(value);
        this->*row.value = value;
    }
    isAdjustTapped = true;
}

void BackplayViewController::applyBrightness(double value) {
    applyColorControls(imaging::kInputBrightnessKey, value);
}

void BackplayViewController::applyContrast(double value) {
    applyColorControls(imaging::kInputContrastKey, value);
}

void BackplayViewController::applySaturation(double value) {
    applyColorControls(imaging::kInputSaturationKey, value);
}

// The three colour adjustments share one filter path and differ only in the input key.
void BackplayViewController::applyColorControls(const std::string& key, double value) {
    adjustments_.applyColorControls(key, value);
}

void BackplayViewController::applySharpen(double value) {
    adjustments_.apply(Adjustment::Sharpness, value);
}

void BackplayViewController::applyTemperature(double value) {
    adjustments_.apply(Adjustment::Temperature, value);
}

void BackplayViewController::applyVignette(double value) {
    adjustments_.apply(Adjustment::Vignette, value);
}

void BackplayViewController::applyHue(double value) {
    adjustments_.apply(Adjustment::Hue, value);
}

void BackplayViewController::showAdjustedImage(const std::shared_ptr<imaging::Filter>& from,
                                               const imaging::Context& context) {
    adjustments_.show(from, context);
}

// The still picture is the working video's picture where the preview
// stands when the panel first opens, taken again only once the working
// video has changed, so an accepted adjustment is kept for the next one.
void BackplayViewController::takeStillPicture() {
    if (!newVideoUrl)
        return;
    // A new picture is grabbed when none is held or when the working video has changed since the
    // last grab.
    if (currentImg.isEmpty() || stillPictureSource_ != newVideoUrl) {
        auto generator = media::ImageGenerator::make(media::Asset::make(*newVideoUrl));
        generator->setAppliesPreferredTrackTransform(true);
        // With no player, the first frame is taken.
        media::Time at = player ? player->currentTime() : media::Time::zero();
        auto still = generator->copyImage(at);
        // On failure the old picture and view stay as they were; only a log line records it.
        if (!still) {
            foundation::log("No picture of the video to adjust: " + still.error().description());
            return;
        }
        resizedImage = still.value();
        currentImg = resizedImage;
        // The backup belongs to the old picture, so a new picture empties it.
        backUpImg = gfx::Image{};
        stillPictureSource_ = newVideoUrl;
    }
    // The view is inserted only the first time; later calls just refresh it.
    if (!rearImageView->superview()) {
        // Over the video but under the player's controls.
        rearImageView->setContentMode(ui::ContentMode::AspectFit);
        rearImageView->setBackgroundColor(gfx::Color::black());
        rearImageView->setUserInteractionEnabled(false);
        vcPlayer->insertSubviewAbove(rearImageView, vcPlayer->frameView());
    }
    // The frame is reset on each call so it follows the player's current bounds.
    rearImageView->setFrame(vcPlayer->bounds());
    rearImageView->setImage(currentImg);
    rearImageView->setHidden(false);
}

} // namespace lumora
