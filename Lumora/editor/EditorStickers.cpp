/*
 * Adds picture and text stickers to the overlay above the preview and keeps the selection in step
 * with them. The objects_ store makes each sticker view, places it, holds it, selects it and
 * forgets it. Every new sticker goes through placeOnOverlay, and every change of selection goes
 * through setSelectedStickerView, which also marks the selected text's face on the font strip.
 * Sticker callbacks reselect only views the store holds. Text stickers also get a double tap that
 * reopens the text panel with that label's text.
 */
#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "foundation/Log.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TextView.h"

#include <limits>

namespace lumora {

namespace {

// Each picture sticker starts as a 100 by 100 square before objects_ wraps it.
constexpr double stickerSide = 100;
constexpr double textFontSize = 50;
constexpr const char* textFontName = "Poppins-Bold";

} // namespace

std::shared_ptr<kits::StickerView> BackplayViewController::selectedStickerView() const {
    return objects_.selected();
}

// The font strip follows the selected text.
void BackplayViewController::setSelectedStickerView(
    const std::shared_ptr<kits::StickerView>& view) {
    // The store is told even when view is null; only the font marking is skipped then.
    objects_.select(view);
    if (view)
        markSelectedTextFont();
}

void BackplayViewController::placeOnOverlay(const std::shared_ptr<kits::StickerView>& object,
                                            OverlayObjects::Kind kind) {
    objects_.place(object, kind);
    // Selecting here also runs markSelectedTextFont, so a new text's face is marked on the font
    // strip at once.
    setSelectedStickerView(object);
    containerView->bringSubviewToFront(overlayView.get());
}

void BackplayViewController::addSticker(const gfx::Image& image) {
    auto picture = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, stickerSide, stickerSide});
    picture->setImage(image);
    picture->setContentMode(ui::ContentMode::AspectFit);
    // If the store makes no sticker view, nothing is placed and isStickerAdded keeps its value.
    auto object = objects_.make(picture);
    if (!object)
        return;
    object->setCenter(overlayView->bounds().center());
    placeOnOverlay(object, OverlayObjects::Kind::Sticker);
    isStickerAdded = true;
}

double BackplayViewController::heightForLabel(const std::string& text, const gfx::Font& font,
                                              double width) {
    // The width is fixed and the height unbounded, so with no line limit and word wrap, sizeToFit
    // sets the height to what the wrapped lines need.
    ui::Label label({0, 0, width, std::numeric_limits<double>::max()});
    label.setNumberOfLines(0);
    label.setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label.setFont(font);
    label.setText(text);
    label.sizeToFit();
    return label.frame().height();
}

void BackplayViewController::addTextSticker(const std::string& text) {
    auto font = gfx::Font::named(textFontName, textFontSize);
    if (!font) {
        foundation::log(std::string("The font ") + textFontName + " is missing");
        return;
    }
    gfx::Size overlay = overlayView->bounds().size;
    double height = heightForLabel(text, *font, overlay.width - 50);
    // The label starts 40 in and is 80 narrower than the overlay, so it has 40 on each side; for
    // example, a 375-wide overlay gives a 295-wide label.
    auto label = std::make_shared<ui::Label>(gfx::Rect{40, 30, overlay.width - 80, height});
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(0);
    label->setText(text);
    label->setTextColor(gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(*font);

    auto object = objects_.make(label);
    if (!object)
        return;
    object->setCenter({overlay.width / 2, overlay.height / 2});
    // This uses the sticker's own bounds, so the label sits in the middle of the sticker and not
    // at overlay coordinates.
    label->setCenter(object->bounds().center());
    placeOnOverlay(object, OverlayObjects::Kind::Text);

    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget([this](ui::GestureRecognizer& recognizer) {
        doubleTapped(static_cast<ui::TapGestureRecognizer&>(recognizer));
    });
    object->addGestureRecognizer(doubleTap);
    isTextAdded = true;
}

void BackplayViewController::stickerViewDidBeginMoving(kits::StickerView& sticker) {
    // held maps the reference back to the stored pointer; stickers the store does not hold are
    // ignored.
    if (auto object = objects_.held(sticker))
        setSelectedStickerView(object);
}

void BackplayViewController::stickerViewDidTap(kits::StickerView& sticker) {
    if (auto object = objects_.held(sticker))
        setSelectedStickerView(object);
}

void BackplayViewController::stickerViewDidClose(kits::StickerView& sticker) {
    objects_.forget(sticker);
}

// The first tap has already selected the text.
void BackplayViewController::doubleTapped(ui::TapGestureRecognizer& sender) {
    // After this, the done button rewrites the selected label instead of adding a new sticker.
    isTextNew = false;
    ui::View* tapped = sender.view();
    if (!tapped)
        return;
    for (const auto& object : allTxtStickerView) {
        // Text stickers are matched to the tapped view by tag alone.
        if (object->tag() != tapped->tag())
            continue;
        showTextPanel();
        if (ui::Label* label = OverlayObjects::labelOf(*object))
            textBox->setText(label->text());
        textBox->becomeFirstResponder();
    }
}

} // namespace lumora
