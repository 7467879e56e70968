#include "common/HexColor.h"
#include "common/NameTables.h"
#include "editor/BackplayViewController.h"
#include "editor/FilterPictures.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "media/Player.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <algorithm>

namespace lumora {

namespace {

using Geometry = BackplayViewController::StripGeometry;

// Every strip starts 5 points in; its content is only as tall as the first
// button's y, so a strip scrolls sideways only.
constexpr double stripStartX = 5;
constexpr Geometry frameGeometry{1, 59, 78, 10, 5};
constexpr Geometry filterGeometry{1, 53, 71, 8, 8};
constexpr Geometry stickerGeometry{1, 78, 78, 10, 5};
constexpr Geometry fontGeometry{12, 80, 30, 10, 12};
constexpr Geometry colorGeometry{1, 38, 38, 10, 5};
constexpr double fontTitleSize = 14;

void glowingClearButton(ui::Button& button) {
    button.setBackgroundColor(gfx::Color::clear());
    button.setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    button.setShowsTouchWhenHighlighted(true);
}

void paintFontButton(ui::Button& button, bool current) {
    button.setBackgroundColor(current ? gfx::Color::black() : gfx::Color::clear());
    button.setTitleColor(current ? gfx::Color::white() : gfx::Color::black(),
                         ui::ControlStateNormal);
}

// The strip lies on a light sheet and holds white and black swatches: the
// chosen one's frame is black on a light colour and white on a dark one.
gfx::Color swatchFrameColour(const ui::View& swatch) {
    gfx::Color colour = swatch.backgroundColor().value_or(gfx::Color::white());
    double lightness = 0.299 * colour.red + 0.587 * colour.green + 0.114 * colour.blue;
    return lightness > 0.5 ? gfx::Color::black() : gfx::Color::white();
}
constexpr double swatchFrameWidth = 3;

template <typename Each> void forEachButton(ui::ScrollView& strip, Each each) {
    for (const auto& subview : strip.subviews())
        if (auto* button = dynamic_cast<ui::Button*>(subview.get()))
            each(*button);
}

} // namespace

void BackplayViewController::setupFrameScrollView() {
    attachStripScrollView(frameScrollView, frameView, [this] { loadFrameButtons(); });
}

void BackplayViewController::setupFilterScrollView() {
    attachStripScrollView(filterScrollView, effectsView, [this] { loadFilterButtons(); });
}

void BackplayViewController::setupStickerScrollView() {
    attachStripScrollView(stickerScrollView, stickerView, [this] { loadStickerButtons(); });
}

void BackplayViewController::setupFontScrollView() {
    attachStripScrollView(fontScrollView, fontView, [this] { loadFontButtons(); });
}

void BackplayViewController::setupColorScrollView() {
    attachStripScrollView(colorScrollView, colorView, [this] { loadColorButtons(); });
}

void BackplayViewController::attachStripScrollView(
    const std::shared_ptr<ui::ScrollView>& scrollView, ui::View* container,
    const std::function<void()>& loader) {
    if (!container || !scrollView)
        return;
    gfx::Rect area = container->bounds();
    scrollView->setFrame({0, 0, area.width(), area.height()});
    scrollView->setScrollEnabled(true);
    scrollView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    scrollView->setPagingEnabled(false);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    container->addSubview(scrollView);
    loader();
}

// The walk over the rows runs off the main queue; each button is made in
// its own main-queue task, in row order. A task whose editor has gone does
// nothing, and no task keeps the editor alive.
void BackplayViewController::loadStripButtons(std::size_t rowCount, const StripGeometry& geometry,
                                              StripMaker maker) {
    auto runningX = std::make_shared<double>(stripStartX);
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::global(foundation::Qos::Utility)
        .async([weak, rowCount, runningX, geometry, maker] {
            for (std::size_t row = 0; row < rowCount; ++row)
                foundation::DispatchQueue::main().async([weak, row, runningX, geometry, maker] {
                    if (auto editor = weak.lock())
                        ((*editor).*maker)(int64_t(row), *runningX, geometry);
                });
        });
}

void BackplayViewController::loadFrameButtons() {
    loadStripButtons(frameImageNames().size(), frameGeometry,
                     &BackplayViewController::addFrameButton);
}

void BackplayViewController::loadFilterButtons() {
    loadStripButtons(filterNames().size(), filterGeometry,
                     &BackplayViewController::addFilterButton);
}

void BackplayViewController::loadStickerButtons() {
    loadStripButtons(stickerImageNames().size(), stickerGeometry,
                     &BackplayViewController::addStickerButton);
}

void BackplayViewController::loadFontButtons() {
    loadStripButtons(fontArr.size(), fontGeometry, &BackplayViewController::addFontButton);
}

void BackplayViewController::loadColorButtons() {
    loadStripButtons(colorHexCodes().size(), colorGeometry,
                     &BackplayViewController::addColorButton);
}

std::shared_ptr<ui::Button>
BackplayViewController::placeStripButton(ui::ScrollView& strip, int64_t& counter, int64_t index,
                                         double& runningX, const StripGeometry& geometry,
                                         StripAction action) {
    counter = index;
    auto button = std::make_shared<ui::Button>(
        gfx::Rect{runningX, geometry.y, geometry.width, geometry.height});
    button->setTag(int(index));
    button->addTarget(ui::ControlEvent::TouchUpInside, [this, action](ui::Control& sender) {
        (this->*action)(static_cast<ui::Button*>(&sender));
    });
    button->setCornerRadius(geometry.cornerRadius);
    button->setClipsToBounds(true);
    strip.addSubview(button);
    runningX += geometry.width + geometry.gap;
    strip.setContentSize({(geometry.width + geometry.gap) * double(counter + 1), geometry.y});
    return button;
}

void BackplayViewController::addFrameButton(int64_t index, double& runningX,
                                            const StripGeometry& geometry) {
    auto button = placeStripButton(*frameScrollView, frameScrollViewCount, index, runningX,
                                   geometry, &BackplayViewController::framebuttonTapped);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setImage(gfx::Image::named(frameImageNames()[size_t(index)]), ui::ControlStateNormal);
    button->setContentMode(ui::ContentMode::AspectFit);
    button->imageView()->setContentMode(ui::ContentMode::AspectFill);
}

void BackplayViewController::addFilterButton(int64_t index, double& runningX,
                                             const StripGeometry& geometry) {
    auto button = placeStripButton(*filterScrollView, filterScrollViewCount, index, runningX,
                                   geometry, &BackplayViewController::FilterButtonTapped);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setContentMode(ui::ContentMode::AspectFill);
    if (index == 0) {
        button->setBackgroundImage(gfx::Image::named("NONE"), ui::ControlStateNormal);
        return;
    }
    // A filter that gives nothing shows the sample as it is, as its frames
    // would show on the video.
    std::optional<gfx::Image> model = gfx::Image::named("model");
    if (!model)
        return;
    std::optional<gfx::Image> thumbnail =
        filteredThumbnail(filterNames()[size_t(index)], *model, ciContext);
    button->setBackgroundImage(thumbnail ? *thumbnail : *model, ui::ControlStateNormal);
}

void BackplayViewController::addStickerButton(int64_t index, double& runningX,
                                              const StripGeometry& geometry) {
    auto button = placeStripButton(*stickerScrollView, stickerScrollViewCount, index, runningX,
                                   geometry, &BackplayViewController::stickerButtonTapped);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setImage(gfx::Image::named(stickerImageNames()[size_t(index)]), ui::ControlStateNormal);
    button->setContentMode(ui::ContentMode::AspectFit);
    button->setBorderWidth(1);
    button->setBorderColor(gfx::Color::white());
}

void BackplayViewController::addFontButton(int64_t index, double& runningX,
                                           const StripGeometry& geometry) {
    auto button = placeStripButton(*fontScrollView, fontScrollViewCount, index, runningX, geometry,
                                   &BackplayViewController::fontbuttonTapped);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    paintFontButton(*button, index == 0);
    button->setTitle(" Reverse ", ui::ControlStateNormal);
    if (auto font = gfx::Font::named(fontArr[size_t(index)], fontTitleSize))
        button->titleLabel()->setFont(*font);
}

void BackplayViewController::addColorButton(int64_t index, double& runningX,
                                            const StripGeometry& geometry) {
    auto button = placeStripButton(*colorScrollView, colorScrollViewCount, index, runningX,
                                   geometry, &BackplayViewController::colorbuttonTapped);
    button->setBackgroundColor(colorWithHexString(colorHexCodes()[size_t(index)], 1.0));
    button->setContentMode(ui::ContentMode::AspectFit);
}

// Scrolls so the tapped button sits in the middle, as far as the content
// allows.
void BackplayViewController::centreStripOn(ui::ScrollView& strip, const ui::Button& tapped) {
    gfx::Size size = strip.frame().size;
    gfx::Rect button = tapped.frame();
    double x = button.origin.x - (size.width / 2 - button.size.width / 2);
    strip.scrollRectToVisible({x, 0, size.width, size.height}, true);
}

void BackplayViewController::stickerButtonTapped(ui::Button* sender) {
    if (!sender)
        return;
    centreStripOn(*stickerScrollView, *sender);
    for (const auto& subview : stickerScrollView->subviews())
        subview->setBorderColor(gfx::Color::clear());
    sender->setBorderColor(gfx::Color::black());
    sender->setBorderWidth(1);

    auto row = size_t(std::max(0, sender->tag()));
    if (player)
        player->pause();
    containerView->bringSubviewToFront(overlayView.get());
    if (row >= stickerImageNames().size())
        return;
    auto picture = gfx::Image::named(stickerImageNames()[row]);
    if (!picture) {
        foundation::log("The sticker picture " + stickerImageNames()[row] + " is missing");
        return;
    }
    addSticker(*picture);
}

void BackplayViewController::fontbuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    forEachButton(*fontScrollView, [](ui::Button& button) { paintFontButton(button, false); });
    paintFontButton(*sender, true);

    auto row = size_t(std::max(0, sender->tag()));
    if (row < fontArr.size())
        styleSelectedTextFont(fontArr[row]);
}

void BackplayViewController::colorbuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    for (const auto& subview : colorScrollView->subviews())
        subview->setBorderColor(gfx::Color::clear());
    sender->setBorderColor(swatchFrameColour(*sender));
    sender->setBorderWidth(swatchFrameWidth);

    auto row = size_t(std::max(0, sender->tag()));
    if (row < colorHexCodes().size())
        colourSelectedText(colorWithHexString(colorHexCodes()[row], 1.0));
}

// The font strip shows the face the selected text wears; a face it does not
// offer (a new text's) marks no button.
void BackplayViewController::markSelectedTextFont() {
    ui::Label* label = selectedLabel();
    if (!label || !fontScrollView)
        return;
    std::string face = label->font().name();
    forEachButton(*fontScrollView, [this, &face](ui::Button& button) {
        auto row = size_t(std::max(0, button.tag()));
        paintFontButton(button, row < fontArr.size() && fontArr[row] == face);
    });
}

} // namespace lumora
