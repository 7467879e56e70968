/*
 * Builds the bar's view with a centred title and a Cancel button that runs the given closure.
 */
#include "kits/PickerSheetBar.h"

#include "ui/Button.h"
#include "ui/Label.h"

namespace lumora::kits {

PickerSheetBar::PickerSheetBar(double width, const char* cancelIdentifier,
                               std::function<void()> cancel) {
    view_ = std::make_shared<ui::View>(gfx::Rect{0, 0, width, height});
    view_->setBackgroundColor(gfx::Color{0.97, 0.97, 0.97, 1});
    view_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);

    // The title is inset 90 points on each side so it stays centred and clear of the button. On a
    // 400-point bar it spans 90 to 310, and the button spans 310 to 390.
    title_ = std::make_shared<ui::Label>(gfx::Rect{90, 0, width - 180, height});
    title_->setFont(gfx::Font::system(17));
    title_->setTextColor(gfx::Color::black());
    title_->setTextAlignment(gfx::TextAlignment::Center);

    cancelButton_ = std::make_shared<ui::Button>(gfx::Rect{width - 90, 8, 80, 40});
    cancelButton_->setAccessibilityIdentifier(cancelIdentifier);
    cancelButton_->setTitle("Cancel", ui::ControlStateNormal);
    cancelButton_->setTitleColor(gfx::Color{0, 0.48, 1, 1}, ui::ControlStateNormal);
    // The closure is moved into the button's handler, which then owns it.
    cancelButton_->addTarget(ui::ControlEvent::TouchUpInside,
                             [cancel = std::move(cancel)](ui::Control&) { cancel(); });

    view_->addSubview(title_);
    view_->addSubview(cancelButton_);
}

} // namespace lumora::kits
