/*
 * Builds the sheet's view: a dimmed full-screen backdrop holding a rounded card with the heading
 * and one button row per choice, and a separate Cancel card below it. A row's tap goes to choose,
 * which accepts only one choice, dismisses the sheet and runs that choice's action once the
 * dismissal completes. Cancel dismisses without running any action. presenterFor picks the
 * controller to present the sheet from.
 */
#include "kits/ActionSheet.h"

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <memory>

namespace lumora::kits {

namespace {

const gfx::Color tint = gfx::Color::rgb(0, 122, 255);
constexpr double margin = 8;
constexpr double rowHeight = 56;
constexpr double headingHeight = 44;
constexpr double cornerRadius = 13;

// Clipping to the rounded bounds keeps the square corners of the first and last rows from showing
// past the card's curve.
std::shared_ptr<ui::View> card(const gfx::Rect& frame) {
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(gfx::Color::rgb(248, 248, 248));
    view->setCornerRadius(cornerRadius);
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<ui::Button> row(double top, double width, const std::string& title,
                                const std::string& identifier) {
    auto button = std::make_shared<ui::Button>(gfx::Rect{0, top, width, rowHeight});
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(tint, ui::ControlStateNormal);
    button->titleLabel()->setFont(gfx::Font::system(19));
    button->setAccessibilityIdentifier(identifier);
    return button;
}

std::shared_ptr<ui::View> separator(double top, double width) {
    auto line = std::make_shared<ui::View>(gfx::Rect{0, top, width, 1});
    line->setBackgroundColor(gfx::Color::rgb(210, 210, 215));
    return line;
}

} // namespace

ActionSheet::ActionSheet(std::string heading, std::vector<Choice> choices, std::string identifier)
    : heading_(std::move(heading)), choices_(std::move(choices)),
      identifier_(std::move(identifier)) {}

// The chosen_ flag lets only the first valid choice through, so a second tap during the dismissal
// runs no second action; an out-of-range index is ignored.
void ActionSheet::choose(std::size_t index) {
    if (chosen_ || index >= choices_.size())
        return;
    chosen_ = true;
    // The action is copied into the completion, and an empty action is skipped.
    auto action = choices_[index].action;
    dismiss(true, [action] {
        if (action)
            action();
    });
}

ui::ViewController* ActionSheet::presenterFor(ui::View* view) {
    // A null view, or one in no window, falls back to the key window.
    ui::Window* window = view ? view->window() : nullptr;
    if (!window)
        window = ui::Window::keyWindow();
    return window ? window->topPresentedViewController() : nullptr;
}

void ActionSheet::loadView() {
    const gfx::Rect bounds = ui::Screen::main().bounds();
    auto backdrop = std::make_shared<ui::View>(bounds);
    backdrop->setBackgroundColor(gfx::Color{0, 0, 0, 0.4});
    backdrop->setAccessibilityIdentifier(identifier_);

    // Worked layout for a 375×812 screen with two choices: width 359, list height 44 + 2×56 = 156,
    // bottom 812 − 32 = 780, Cancel top 724, list top 724 − 8 − 156 = 560.
    const double width = bounds.size.width - margin * 2;
    const double listHeight = headingHeight + rowHeight * static_cast<double>(choices_.size());
    const double bottom = bounds.size.height - margin * 4;
    const double cancelTop = bottom - rowHeight;
    const double listTop = cancelTop - margin - listHeight;

    auto list = card({margin, listTop, width, listHeight});
    auto heading = std::make_shared<ui::Label>(gfx::Rect{16, 0, width - 32, headingHeight});
    heading->setText(heading_);
    heading->setFont(gfx::Font::system(13));
    heading->setTextColor(gfx::Color::rgb(120, 120, 128));
    heading->setTextAlignment(gfx::TextAlignment::Center);
    list->addSubview(heading);
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        // Rows start under the heading; each gets a one-point separator along its top edge.
        double top = headingHeight + rowHeight * static_cast<double>(i);
        list->addSubview(separator(top, width));
        auto button =
            row(top, width, choices_[i].title, identifier_ + "." + choices_[i].identifier);
        // The index is captured by value so each button chooses its own row.
        button->addTarget(ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) { choose(i); });
        list->addSubview(button);
    }
    backdrop->addSubview(list);

    auto cancelCard = card({margin, cancelTop, width, rowHeight});
    auto cancel = row(0, width, "Cancel", identifier_ + ".cancel");
    // When the named bold font cannot be loaded, the bold style is dropped for the system font at
    // the same size.
    cancel->titleLabel()->setFont(
        gfx::Font::named("DejaVuSans-Bold", 19).value_or(gfx::Font::system(19)));
    // Cancel skips choose, so no action runs and chosen_ stays false.
    cancel->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismiss(true); });
    cancelCard->addSubview(cancel);
    backdrop->addSubview(cancelCard);

    setView(backdrop);
}

} // namespace lumora::kits
