/*
 * Sets up the text entry box and handles the text panel's done and cross buttons. setupTextBox
 * adds the box to the panel and records its font as selectedFont. The done button hides an empty
 * entry, adds a sticker for new text, or rewrites the selected label; the cross button throws the
 * entry away. Both clear the box and hide the panel.
 */
#include "editor/BackplayViewController.h"
#include "editor/EditorLayout.h"
#include "gfx/Font.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace lumora {

// The text entry box inside the text panel: large, centred white text over
// the dimmed panel, its first line well below the top of the box.
void BackplayViewController::setupTextBox() {
    if (!textView || !textBox)
        return;
    gfx::Rect panel = textView->bounds();
    // For example, a 375 by 800 panel gives a box of 315 by 400 at 30, 120.
    textBox->setFrame({30, 120, panel.width() - 60, panel.height() * 0.5});
    textView->addSubview(textBox);

    textBox->setTintColor(gfx::Color::white());
    textBox->setTextAlignment(gfx::TextAlignment::Center);
    textBox->setTextColor(gfx::Color::white());
    textBox->setAutocorrectionType(ui::AutocorrectionType::No);
    textBox->setBackgroundColor(gfx::Color::clear());
    if (auto font = gfx::Font::named("Poppins-Bold", 30)) {
        textBox->setFont(*font);
        selectedFont = *font;
    }

    textBox->setCornerRadius(20);
    // The 120 top inset pushes the first line well down inside the box.
    textBox->setTextContainerInset({120, 10, 10, 10});
    textBox->setShadowColor(gfx::Color::black());
    textBox->setShadowOffset({0.75, 0.75});
    textBox->setShadowOpacity(0.4);
    textBox->setShadowRadius(20);
    // The shadow needs to draw outside the rounded box, so its contents are not clipped to bounds.
    textBox->setMasksToBounds(false);
}

void BackplayViewController::textviewdoneBtn(ui::Button*) {
    // The keyboard goes away first, whatever the outcome.
    textBox->resignFirstResponder();
    if (textBox->text().empty()) {
        textView->setHidden(true);
        textBox->setText("");
        return;
    }
    if (isTextNew) {
        addTextSticker(textBox->text());
        // The text adjust panel slides up only once there is a text sticker.
        if (!allTxtStickerView.empty())
            slidePanel(textAdjustViewBottomConstraint, 0, EditorLayout::slowSlide);
    } else if (ui::Label* label = objects_.selectedLabel()) {
        label->setText(textBox->text());
    }
    textBox->setText("");
    textView->setHidden(true);
}

void BackplayViewController::textviewcrossBtn(ui::Button*) {
    textBox->resignFirstResponder();
    textBox->setText("");
    textView->setHidden(true);
}

} // namespace lumora
