/*
 * Finds the toast under a view by its accessibility identifier and returns the text of its first
 * direct Label child; nothing if either is absent.
 */
#include "testing/ToastText.h"

#include "kits/Toast.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace lumora::testing {

std::optional<std::string> toastText(ui::View& view) {
    ui::View* toast = view.viewWithAccessibilityIdentifier(kits::Toast::accessibilityIdentifier);
    if (!toast)
        return std::nullopt;
    for (const auto& child : toast->subviews())
        if (auto* label = dynamic_cast<ui::Label*>(child.get()))
            return label->text();
    return std::nullopt;
}

} // namespace lumora::testing
