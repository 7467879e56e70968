#pragma once

#include <functional>
#include <memory>

namespace lumora::ui {
class Button;
class Label;
class View;
} // namespace lumora::ui

namespace lumora::kits {

// The bar along the top of the platform's picker sheets: a title in the
// middle and a Cancel button on the right.
class PickerSheetBar {
public:
    static constexpr double height = 56;

    // `cancel` runs when the Cancel button is tapped.
    PickerSheetBar(double width, const char* cancelIdentifier, std::function<void()> cancel);

    const std::shared_ptr<ui::View>& view() const { return view_; }
    const std::shared_ptr<ui::Label>& title() const { return title_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }

private:
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Button> cancelButton_;
};

} // namespace lumora::kits
