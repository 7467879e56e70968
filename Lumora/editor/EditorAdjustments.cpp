#include "editor/BackplayViewController.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "imaging/HueFilter.h"
#include "imaging/Picture.h"
#include "media/Asset.h"
#include "media/ImageGenerator.h"
#include "media/Player.h"
#include "player/PlayerView.h"
#include "player/VideoFrameView.h"
#include "ui/ImageView.h"
#include "ui/Slider.h"

namespace lumora {

namespace {

constexpr double neutralTemperature = 6500;
constexpr double sharpenRadius = 7;
constexpr double vignetteIntensity = -5;

// A filter of that name over the still picture, or nothing when it cannot
// be made.
std::shared_ptr<imaging::Filter> filterOverPicture(const std::string& name,
                                                   const gfx::Image& picture) {
    auto filter = imaging::Filter::make(name);
    if (!filter) {
        foundation::log("No filter named " + name);
        return nullptr;
    }
    filter->setInputImage(imaging::Picture::fromImage(picture));
    return filter;
}

// Sets the values a table of the adjustments names; a value the filter
// refuses is logged and the rest still go in.
void setValues(imaging::Filter& filter,
               std::initializer_list<std::pair<const char*, imaging::ParameterValue>> values) {
    for (const auto& [key, value] : values)
        if (auto set = filter.setValue(key, value); !set)
            foundation::log(filter.name() + ": " + set.error().description());
}

} // namespace

void BackplayViewController::effectSliderChanged(ui::Slider* sender) {
    if (!sender)
        return;
    float value = sender->value();
    switch (effectTag) {
    case 1:
        applyBrightness(value);
        brightnessValue = value;
        break;
    case 2:
        applyContrast(value);
        contrastValue = value;
        break;
    case 3:
        applySaturation(value);
        saturationValue = value;
        break;
    case 4:
        applyHue(value);
        hueValue = value;
        break;
    case 5:
        applySharpen(value);
        sharpenValue = value;
        break;
    case 6:
        applyTemperature(value);
        tempValue = value;
        break;
    case 7:
        applyVignette(value);
        VignetteValue = value;
        break;
    default:
        break;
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

void BackplayViewController::applyColorControls(const std::string& key, double value) {
    auto filter = filterOverPicture("CIColorControls", currentImg);
    if (!filter)
        return;
    setValues(*filter, {{key.c_str(), value}});
    // Brightness renders through the first context, the others through the
    // second.
    showAdjustedImage(filter, key == imaging::kInputBrightnessKey ? ciContext : Context);
}

void BackplayViewController::applySharpen(double value) {
    auto filter = filterOverPicture("CIUnsharpMask", currentImg);
    if (!filter)
        return;
    setValues(*filter,
              {{imaging::kInputRadiusKey, sharpenRadius}, {imaging::kInputIntensityKey, value}});
    showAdjustedImage(filter, Context);
}

void BackplayViewController::applyTemperature(double value) {
    auto filter = filterOverPicture("CITemperatureAndTint", currentImg);
    if (!filter)
        return;
    setValues(*filter, {{imaging::kInputNeutralKey, imaging::Vector{value + neutralTemperature, 0}},
                        {imaging::kInputTargetNeutralKey, imaging::Vector{neutralTemperature, 0}}});
    showAdjustedImage(filter, Context);
}

void BackplayViewController::applyVignette(double value) {
    auto filter = filterOverPicture("CIVignette", currentImg);
    if (!filter)
        return;
    setValues(*filter, {{imaging::kInputIntensityKey, vignetteIntensity},
                        {imaging::kInputRadiusKey, value}});
    showAdjustedImage(filter, Context);
}

void BackplayViewController::applyHue(float value) {
    imaging::HueFilter hue(0);
    hue.setHue(value);
    std::optional<gfx::Image> result = hue.apply({currentImg});
    rearImageView->setImage(result);
    if (result)
        backUpImg = *result;
}

// Results are shown in the order their renders finish; a picture without
// pixels, or a filter without output, changes nothing.
void BackplayViewController::showAdjustedImage(const std::shared_ptr<imaging::Filter>& from,
                                               const imaging::Context& context) {
    if (currentImg.isEmpty())
        return;
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    double scale = currentImg.scale();
    gfx::ImageOrientation orientation = currentImg.orientation();
    foundation::DispatchQueue::global(foundation::Qos::Default)
        .async([weak, from, context, scale, orientation] {
            std::optional<imaging::Picture> output = from->outputImage();
            if (!output)
                return;
            std::optional<gfx::Image> bitmap = context.render(*output);
            if (!bitmap)
                return;
            gfx::Image picture = bitmap->withScale(scale, orientation);
            foundation::DispatchQueue::main().async([weak, picture] {
                if (auto editor = weak.lock()) {
                    editor->rearImageView->setImage(picture);
                    editor->backUpImg = picture;
                }
            });
        });
}

// The still picture is the working video's picture where the preview
// stands when the panel first opens, taken again only once the working
// video has changed, so an accepted adjustment is kept for the next one.
void BackplayViewController::takeStillPicture() {
    if (!newVideoUrl)
        return;
    if (currentImg.isEmpty() || stillPictureSource_ != newVideoUrl) {
        auto generator = media::ImageGenerator::make(media::Asset::make(*newVideoUrl));
        generator->setAppliesPreferredTrackTransform(true);
        media::Time at = player ? player->currentTime() : media::Time::zero();
        auto still = generator->copyImage(at);
        if (!still) {
            foundation::log("No picture of the video to adjust: " + still.error().description());
            return;
        }
        resizedImage = still.value();
        currentImg = resizedImage;
        backUpImg = gfx::Image{};
        stillPictureSource_ = newVideoUrl;
    }
    if (!rearImageView->superview()) {
        // Over the video but under the player's controls.
        rearImageView->setContentMode(ui::ContentMode::AspectFit);
        rearImageView->setBackgroundColor(gfx::Color::black());
        rearImageView->setUserInteractionEnabled(false);
        vcPlayer->insertSubviewAbove(rearImageView, vcPlayer->frameView());
    }
    rearImageView->setFrame(vcPlayer->bounds());
    rearImageView->setImage(currentImg);
    rearImageView->setHidden(false);
}

} // namespace lumora
