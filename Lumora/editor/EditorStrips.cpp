/*
 * Builds five horizontal button strips, for frames, filters, stickers, fonts and colours, and
 * handles taps on them. Each setup passes its scroll view and container to ButtonStrip::attach,
 * and loads the strip only if that succeeds. A strip's load gets its table's row count and an add
 * method bound to this, which is called with a row index, a running x offset and the strip
 * geometry, and asks the strip to place a button. The tap handlers mark the button as chosen, use
 * its tag as a row in the same table, and then add a sticker or restyle the selected text.
 */
#include "common/HexColor.h"
#include "common/NameTables.h"
#include "editor/BackplayViewController.h"
#include "editor/FilterPictures.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "media/Player.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <functional>

namespace lumora {

namespace {

// This is the point size of the sample title on each font button.
constexpr double fontTitleSize = 14;

// Frame, filter and sticker buttons share this look: a clear background, a white title and a glow
// while touched.
void glowingClearButton(ui::Button& button) {
    button.setBackgroundColor(gfx::Color::clear());
    button.setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    button.setShowsTouchWhenHighlighted(true);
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
    // The loader runs only when attach reports success, so an unattached strip never builds
    // buttons.
    if (ButtonStrip::attach(scrollView, container))
        loader();
}

// A button queued for a gone editor is never made: its strip went with it.
void BackplayViewController::loadFrameButtons() {
    // The count and addFrameButton's lookup both come from frameImageNames, so every index is a
    // valid row.
    frameStrip_.load(frameImageNames().size(),
                     std::bind_front(&BackplayViewController::addFrameButton, this));
}

void BackplayViewController::loadFilterButtons() {
    filterStrip_.load(filterNames().size(),
                      std::bind_front(&BackplayViewController::addFilterButton, this));
}

void BackplayViewController::loadStickerButtons() {
    stickerStrip_.load(stickerImageNames().size(),
                       std::bind_front(&BackplayViewController::addStickerButton, this));
}

void BackplayViewController::loadFontButtons() {
    // The font strip is sized from the member list fontArr, which is also what the font tap
    // handler and markSelectedTextFont read.
    fontStrip_.load(fontArr.size(), std::bind_front(&BackplayViewController::addFontButton, this));
}

void BackplayViewController::loadColorButtons() {
    colorStrip_.load(colorHexCodes().size(),
                     std::bind_front(&BackplayViewController::addColorButton, this));
}

void BackplayViewController::addFrameButton(int64_t index, double& runningX,
                                            const StripGeometry& geometry) {
    // runningX is passed on by reference, so placeButton gets the running offset that is shared
    // across the strip's buttons.
    auto button = frameStrip_.placeButton(index, runningX, geometry);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setImage(gfx::Image::named(frameImageNames()[size_t(index)]), ui::ControlStateNormal);
    button->setContentMode(ui::ContentMode::AspectFit);
    button->imageView()->setContentMode(ui::ContentMode::AspectFill);
}

void BackplayViewController::addFilterButton(int64_t index, double& runningX,
                                             const StripGeometry& geometry) {
    auto button = filterStrip_.placeButton(index, runningX, geometry);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setContentMode(ui::ContentMode::AspectFill);
    // Row 0 is the no-filter choice, and it shows the NONE picture without rendering any sample.
    if (index == 0) {
        button->setBackgroundImage(gfx::Image::named("NONE"), ui::ControlStateNormal);
        return;
    }
    // A filter that gives nothing shows the sample as it is, as its frames
    // would show on the video.
    std::optional<gfx::Image> model = gfx::Image::named("model");
    // Without the model picture, a filter button keeps no background image.
    if (!model)
        return;
    std::optional<gfx::Image> thumbnail =
        filteredThumbnail(filterNames()[size_t(index)], *model, ciContext);
    button->setBackgroundImage(thumbnail ? *thumbnail : *model, ui::ControlStateNormal);
}

void BackplayViewController::addStickerButton(int64_t index, double& runningX,
                                              const StripGeometry& geometry) {
    auto button = stickerStrip_.placeButton(index, runningX, geometry);
    glowingClearButton(*button);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setImage(gfx::Image::named(stickerImageNames()[size_t(index)]), ui::ControlStateNormal);
    button->setContentMode(ui::ContentMode::AspectFit);
    // Sticker buttons alone get a one-point white border.
    button->setBorderWidth(1);
    button->setBorderColor(gfx::Color::white());
}

void BackplayViewController::addFontButton(int64_t index, double& runningX,
                                           const StripGeometry& geometry) {
    auto button = fontStrip_.placeButton(index, runningX, geometry);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // Only the first row's button is painted with true.
    fontStrip_.paint(*button, index == 0);
    // Every font button shows the same padded word, so the buttons differ only in face.
    button->setTitle(" Reverse ", ui::ControlStateNormal);
    // If the face is missing, the title keeps the label's default font.
    if (auto font = gfx::Font::named(fontArr[size_t(index)], fontTitleSize))
        button->titleLabel()->setFont(*font);
}

void BackplayViewController::addColorButton(int64_t index, double& runningX,
                                            const StripGeometry& geometry) {
    auto button = colorStrip_.placeButton(index, runningX, geometry);
    // Alpha 1.0 makes each colour swatch opaque.
    button->setBackgroundColor(colorWithHexString(colorHexCodes()[size_t(index)], 1.0));
    button->setContentMode(ui::ContentMode::AspectFit);
}

void BackplayViewController::stickerButtonTapped(ui::Button* sender) {
    if (!sender)
        return;
    stickerStrip_.choose(*sender);

    // A negative tag becomes row 0; for example, a tag of -1 picks the first sticker.
    auto row = size_t(std::max(0, sender->tag()));
    // Playback pauses and the overlay is raised before the row is checked, so even an out-of-range
    // tag pauses the player.
    if (player)
        player->pause();
    containerView->bringSubviewToFront(overlayView.get());
    if (row >= stickerImageNames().size())
        return;
    auto picture = gfx::Image::named(stickerImageNames()[row]);
    if (!picture) {
        // A listed sticker whose picture cannot be loaded is logged and adds nothing.
        foundation::log("The sticker picture " + stickerImageNames()[row] + " is missing");
        return;
    }
    addSticker(*picture);
}

void BackplayViewController::fontbuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    fontStrip_.choose(*sender);

    // Tags are clamped the same way, and rows past the end of fontArr change nothing.
    auto row = size_t(std::max(0, sender->tag()));
    if (row < fontArr.size())
        styleSelectedTextFont(fontArr[row]);
}

void BackplayViewController::colorbuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    colorStrip_.choose(*sender);

    auto row = size_t(std::max(0, sender->tag()));
    if (row < colorHexCodes().size())
        colorSelectedText(colorWithHexString(colorHexCodes()[row], 1.0));
}

// The font strip shows the face the selected text wears; a face it does not
// offer (a new text's) marks no button.
void BackplayViewController::markSelectedTextFont() {
    // With no text label selected, the marks on the font strip are left as they are.
    ui::Label* label = objects_.selectedLabel();
    if (!label)
        return;
    std::string face = label->font().name();
    fontStrip_.markWhere([this, &face](const ui::Button& button) {
        auto row = size_t(std::max(0, button.tag()));
        // A button is marked only when its tag's row names exactly the label's face.
        return row < fontArr.size() && fontArr[row] == face;
    });
}

} // namespace lumora
