#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "foundation/Log.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TextView.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace lumora {

namespace {

constexpr double stickerSide = 100;
constexpr double textFontSize = 50;
constexpr const char* textFontName = "Poppins-Bold";

void forget(std::vector<std::shared_ptr<kits::StickerView>>& list,
            const kits::StickerView& object) {
    std::erase_if(list, [&](const auto& held) { return held.get() == &object; });
}

ui::Label* labelOf(kits::StickerView& object) {
    return dynamic_cast<ui::Label*>(object.contentView()->viewWithTag(object.tag()));
}

} // namespace

std::shared_ptr<kits::StickerView> BackplayViewController::selectedStickerView() const {
    return _selectedStickerView.lock();
}

// Only the selected object shows its handles, and it lies over the others.
void BackplayViewController::setSelectedStickerView(
    const std::shared_ptr<kits::StickerView>& view) {
    std::shared_ptr<kits::StickerView> old = selectedStickerView();
    if (!old && !view)
        return;
    if (old && old != view)
        old->hideEditingHandles();
    _selectedStickerView = view;
    if (!view)
        return;
    view->showEditingHandles();
    if (ui::View* holder = view->superview())
        holder->bringSubviewToFront(view.get());
    markSelectedTextFont();
}

std::shared_ptr<kits::StickerView>
BackplayViewController::makeOverlayObject(std::shared_ptr<ui::View> content) {
    constexpr std::array<std::pair<const char*, kits::StickerHandle>, 3> handles{{
        {"Close", kits::StickerHandle::Close},
        {"Rotate", kits::StickerHandle::Rotate},
        {"Flip", kits::StickerHandle::Flip},
    }};
    auto object = std::make_shared<kits::StickerView>(std::move(content));
    for (const auto& [pictureName, handle] : handles) {
        auto picture = gfx::Image::named(pictureName);
        if (!picture) {
            foundation::log(std::string("The handle picture ") + pictureName + " is missing");
            return nullptr;
        }
        object->setImage(*picture, handle);
    }
    object->setDelegate(this);
    object->hideEditingHandles();
    object->setTag(int(count));
    return object;
}

void BackplayViewController::placeOnOverlay(const std::shared_ptr<kits::StickerView>& object) {
    overlayView->addSubview(object);
    overlayView->setClipsToBounds(true);
    setSelectedStickerView(object);
    containerView->bringSubviewToFront(overlayView.get());
    allStickerView.push_back(object);
    ++count;
}

void BackplayViewController::addSticker(const gfx::Image& image) {
    auto picture = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, stickerSide, stickerSide});
    picture->setImage(image);
    picture->setContentMode(ui::ContentMode::AspectFit);
    auto object = makeOverlayObject(picture);
    if (!object)
        return;
    object->setCenter(overlayView->bounds().center());
    placeOnOverlay(object);
    isStickerAdded = true;
}

double BackplayViewController::heightForLabel(const std::string& text, const gfx::Font& font,
                                              double width) {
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
    auto label = std::make_shared<ui::Label>(gfx::Rect{40, 30, overlay.width - 80, height});
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(0);
    label->setTag(int(count));
    label->setText(text);
    label->setTextColor(gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(*font);

    auto object = makeOverlayObject(label);
    if (!object)
        return;
    object->setCenter({overlay.width / 2, overlay.height / 2});
    label->setCenter(object->bounds().center());
    placeOnOverlay(object);
    allTxtStickerView.push_back(object);

    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget([this](ui::GestureRecognizer& recognizer) {
        doubleTapped(static_cast<ui::TapGestureRecognizer&>(recognizer));
    });
    object->addGestureRecognizer(doubleTap);
    isTextAdded = true;
}

std::shared_ptr<kits::StickerView>
BackplayViewController::heldObject(const kits::StickerView& object) const {
    auto held = std::find_if(allStickerView.begin(), allStickerView.end(),
                             [&](const auto& candidate) { return candidate.get() == &object; });
    return held == allStickerView.end() ? nullptr : *held;
}

void BackplayViewController::stickerViewDidBeginMoving(kits::StickerView& sticker) {
    if (auto object = heldObject(sticker))
        setSelectedStickerView(object);
}

void BackplayViewController::stickerViewDidTap(kits::StickerView& sticker) {
    if (auto object = heldObject(sticker))
        setSelectedStickerView(object);
}

void BackplayViewController::stickerViewDidClose(kits::StickerView& sticker) {
    if (selectedStickerView().get() == &sticker)
        _selectedStickerView.reset();
    // The lists may hold the last reference; drop it last.
    forget(allStickerView, sticker);
    forget(allTxtStickerView, sticker);
}

// The first tap has already selected the text.
void BackplayViewController::doubleTapped(ui::TapGestureRecognizer& sender) {
    isTextNew = false;
    ui::View* tapped = sender.view();
    if (!tapped)
        return;
    for (const auto& object : allTxtStickerView) {
        if (object->tag() != tapped->tag())
            continue;
        showTextPanel();
        if (ui::Label* label = labelOf(*object))
            textBox->setText(label->text());
        textBox->becomeFirstResponder();
    }
}

ui::Label* BackplayViewController::selectedLabel() const {
    auto selected = selectedStickerView();
    return selected ? labelOf(*selected) : nullptr;
}

} // namespace lumora
