/*
 * Builds and shows a modal rating card over a dimmed full-screen backdrop. present() finds the top
 * controller of the key window and hands it a new sheet; loadView() then builds the whole view
 * tree in code from fixed sizes. Every button on the card, each star and "Not Now" alike, does the
 * same thing: it dismisses the sheet.
 */
#include "kits/ReviewSheet.h"

#include "foundation/Log.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <string>

namespace lumora::kits {

namespace {

const gfx::Color tint = gfx::Color::rgb(0, 122, 255);

// Gives null when there is no key window, which present() treats as the no-window case.
ui::ViewController* topScreen() {
    ui::Window* window = ui::Window::keyWindow();
    return window ? window->topPresentedViewController() : nullptr;
}

std::shared_ptr<ui::Label> centeredLabel(const gfx::Rect& frame, const std::string& text,
                                         double size) {
    // Shared by the title and the prompt so both are centred in the same way.
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(gfx::Font::system(size));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

} // namespace

void ReviewSheet::present() {
    ui::ViewController* screen = topScreen();
    if (!screen) {
        foundation::log("ReviewSheet: no window to show the review sheet in");
        return;
    }
    // A fresh sheet is made for each call, so every presentation builds its view again.
    screen->present(std::make_shared<ReviewSheet>(), true);
}

void ReviewSheet::loadView() {
    // The backdrop takes the main screen's bounds, so the 40% black cover spans the whole screen.
    const gfx::Rect bounds = ui::Screen::main().bounds();
    auto backdrop = std::make_shared<ui::View>(bounds);
    backdrop->setBackgroundColor(gfx::Color{0, 0, 0, 0.4});

    const double cardWidth = 270;
    const double cardHeight = 190;
    // Centred on the screen: on a 390 × 844 screen the card's origin is (60, 327).
    auto card = std::make_shared<ui::View>(gfx::Rect{(bounds.size.width - cardWidth) / 2,
                                                     (bounds.size.height - cardHeight) / 2,
                                                     cardWidth, cardHeight});
    card->setBackgroundColor(gfx::Color::rgb(248, 248, 248));
    card->setCornerRadius(14);
    card->setClipsToBounds(true);
    backdrop->addSubview(card);

    card->addSubview(centeredLabel({16, 18, cardWidth - 32, 24}, "Enjoying Lumora?", 17));
    card->addSubview(centeredLabel({16, 44, cardWidth - 32, 36}, "Tap a star to rate it.", 13));

    const double starSize = 40;
    // Centres the row of stars: (270 − 40 × 5) / 2 = 35, so the stars span 35 to 235 at y 84.
    const double starsLeft = (cardWidth - starSize * starCount) / 2;
    for (int star = 1; star <= starCount; ++star) {
        auto button = std::make_shared<ui::Button>(
            gfx::Rect{starsLeft + starSize * (star - 1), 84, starSize, starSize});
        // The normal and highlighted titles differ, so a star changes while it is pressed.
        button->setTitle("\u2606", ui::ControlStateNormal);
        button->setTitle("\u2605", ui::ControlStateHighlighted);
        button->setTitleColor(tint, ui::ControlStateNormal);
        button->titleLabel()->setFont(gfx::Font::system(26));
        button->setAccessibilityIdentifier("review.star" + std::to_string(star));
        // The star's number only reaches its accessibility identifier ("review.star1" to
        // "review.star5"), never this handler.
        button->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismiss(true); });
        card->addSubview(button);
    }

    // A hairline at y 145 sits just above the 44-point "Not Now" button, which fills the bottom of
    // the card from y 146 to 190.
    auto separator = std::make_shared<ui::View>(gfx::Rect{0, cardHeight - 45, cardWidth, 1});
    separator->setBackgroundColor(gfx::Color::rgb(210, 210, 215));
    card->addSubview(separator);
    auto notNow = std::make_shared<ui::Button>(gfx::Rect{0, cardHeight - 44, cardWidth, 44});
    notNow->setTitle("Not Now", ui::ControlStateNormal);
    notNow->setTitleColor(tint, ui::ControlStateNormal);
    notNow->setAccessibilityIdentifier("review.notNow");
    notNow->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismiss(true); });
    card->addSubview(notNow);

    setView(backdrop);
}

} // namespace lumora::kits
