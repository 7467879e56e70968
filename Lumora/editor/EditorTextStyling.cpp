#include "editor/BackplayViewController.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "ui/Label.h"
#include "ui/Slider.h"

namespace lumora {

namespace {

// The colour strip's roles; only the text colour has a control.
constexpr int64_t textColorRole = 0;

} // namespace

// Keeps the label's size: the strip only picks the face.
void BackplayViewController::styleSelectedTextFont(const std::string& fontName) {
    if (allStickerView.empty())
        return;
    ui::Label* label = objects_.selectedLabel();
    if (!label)
        return;
    auto font = gfx::Font::named(fontName, label->font().pointSize());
    if (!font) {
        foundation::log("The font " + fontName + " is missing");
        return;
    }
    label->setFont(*font);
    selectedFont = *font;
}

// A colour also carries the last chosen font over to the selected text.
void BackplayViewController::colorSelectedText(gfx::Color color) {
    if (allTxtStickerView.empty())
        return;
    ui::Label* label = objects_.selectedLabel();
    if (!label || catBtnTag != textColorRole)
        return;
    txtColor = color;
    if (selectedFont) {
        if (auto font = gfx::Font::named(selectedFont->name(), label->font().pointSize()))
            label->setFont(*font);
    }
    label->setTextColor(txtColor);
}

void BackplayViewController::mainSliderChanged(ui::Slider* sender) {
    if (!sender || allTxtStickerView.empty())
        return;
    if (ui::Label* label = objects_.selectedLabel())
        label->setAlpha(sender->value());
}

} // namespace lumora
