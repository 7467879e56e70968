#include "common/NameTables.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "tools/PhotoBGRemoverController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Slider.h"

namespace lumora {

namespace {

// Every button starts 5 points in; the content is only one point high, so
// the strip scrolls sideways only.
constexpr double stripStartX = 5;
constexpr double buttonY = 1;
constexpr double buttonWidth = 51;
constexpr double buttonHeight = 68;
constexpr double buttonGap = 8;
constexpr double buttonCornerRadius = 5;

} // namespace

void PhotoBGRemoverController::setupFrameScrollView() {
    if (!frameView)
        return;
    gfx::Rect area = frameView->bounds();
    frameScrollView->setFrame({0, 0, area.width(), area.height()});
    frameScrollView->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                         ui::AutoresizingFlexibleHeight);
    frameScrollView->setScrollEnabled(true);
    frameScrollView->setPagingEnabled(false);
    frameScrollView->setShowsHorizontalScrollIndicator(false);
    frameScrollView->setShowsVerticalScrollIndicator(false);
    frameScrollView->setScrollDelegate(this);
    frameView->addSubview(frameScrollView);
    loadFrameButtons();
    viewDidLayoutSubviews();
}

// The walk over the rows runs off the main queue; each button is made in
// its own main-queue task, in row order, so the screen is usable before
// the last one exists. No task keeps the screen alive.
void PhotoBGRemoverController::loadFrameButtons() {
    auto runningX = std::make_shared<double>(stripStartX);
    std::weak_ptr<PhotoBGRemoverController> weak = sharedScreen();
    std::size_t rows = frameImageNames().size();
    foundation::DispatchQueue::global(foundation::Qos::Utility).async([weak, rows, runningX] {
        for (std::size_t row = 0; row < rows; ++row)
            foundation::DispatchQueue::main().async([weak, row, runningX] {
                if (auto self = weak.lock())
                    self->addFrameButton(int(row), *runningX);
            });
    });
}

void PhotoBGRemoverController::addFrameButton(int index, double& runningX) {
    frameScrollViewCount = index;
    auto button =
        std::make_shared<ui::Button>(gfx::Rect{runningX, buttonY, buttonWidth, buttonHeight});
    button->setTag(frameScrollViewCount);
    button->setBackgroundColor(gfx::Color::clear());
    button->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setShowsTouchWhenHighlighted(true);
    button->setImage(gfx::Image::named(frameImageNames()[std::size_t(index)]),
                     ui::ControlStateNormal);
    button->setContentMode(ui::ContentMode::AspectFit);
    button->imageView()->setContentMode(ui::ContentMode::AspectFill);
    button->setAccessibilityIdentifier("photo.frame." + std::to_string(index));
    std::weak_ptr<PhotoBGRemoverController> weak = sharedScreen();
    button->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
        if (auto self = weak.lock())
            self->framebuttonTapped(dynamic_cast<ui::Button*>(&sender));
    });
    button->setCornerRadius(buttonCornerRadius);
    button->setClipsToBounds(true);
    frameScrollView->addSubview(button);
    runningX += buttonWidth + buttonGap;
    frameScrollView->setContentSize({(buttonWidth + buttonGap) * (index + 1), 1});
}

void PhotoBGRemoverController::framebuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    gfx::Size strip = frameScrollView->frame().size;
    gfx::Rect tapped = sender->frame();
    double x = tapped.x() - (strip.width / 2 - tapped.width() / 2);
    frameScrollView->scrollRectToVisible({x, 0, strip.width, strip.height}, true);
    for (const auto& subview : frameScrollView->subviews())
        subview->setBorderColor(gfx::Color::clear());
    sender->setBorderColor(gfx::Color::black());
    sender->setBorderWidth(1);

    const auto& names = frameImageNames();
    int row = sender->tag();
    if (row <= 0 || std::size_t(row) >= names.size()) {
        bgImgView->setImage(std::nullopt);
        bgImg.reset();
        return;
    }
    // Shown sharp whatever the slider says; its next move blurs it.
    bgImg = gfx::Image::named(names[std::size_t(row)]);
    bgImgView->setImage(bgImg);
}

void PhotoBGRemoverController::blurSliderChanged(ui::Slider* sender) {
    ui::Slider* slider = sender ? sender : blurSlider;
    if (!bgImg || !slider)
        return;
    applyBackgroundBlur(slider->value());
}

// Always from the unblurred background, so moving the slider back and
// forth never blurs a blur.
void PhotoBGRemoverController::applyBackgroundBlur(float radius) {
    if (!bgImg)
        return;
    auto blur = imaging::Filter::make("CIGaussianBlur");
    auto crop = imaging::Filter::make("CICrop");
    if (!blur || !crop)
        return;
    imaging::Picture unblurred = imaging::Picture::fromImage(*bgImg);
    // The edge pixels repeat outwards, so the blur does not fade the
    // background's edges into clear ones.
    blur->setInputImage(unblurred.clampedToExtent());
    if (auto set = blur->setValue(imaging::kInputRadiusKey, double(radius)); !set) {
        foundation::log("PhotoBGRemoverController: " + set.error().description());
        return;
    }
    auto blurred = blur->outputImage();
    if (!blurred)
        return;
    // The blur spreads soft edges past the picture; cut them away.
    crop->setInputImage(*blurred);
    if (auto set = crop->setValue(imaging::kInputRectangleKey,
                                  imaging::ParameterValue(imaging::Vector(unblurred.extent())));
        !set) {
        foundation::log("PhotoBGRemoverController: " + set.error().description());
        return;
    }
    auto cropped = crop->outputImage();
    if (!cropped)
        return;
    if (auto rendered = context.render(*cropped))
        bgImgView->setImage(rendered->withScale(1));
}

} // namespace lumora
