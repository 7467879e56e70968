#include "editor/BackplayViewController.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

namespace lumora {

void BackplayViewController::FilterButtonTapped(ui::Button* sender) {
    if (!sender)
        return;
    for (const auto& subview : filterScrollView->subviews()) {
        subview->setBorderWidth(0);
        subview->setBorderColor(gfx::Color::clear());
    }
    sender->setBorderWidth(1);
    sender->setBorderColor(gfx::Color::black());
}

} // namespace lumora
