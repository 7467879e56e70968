/*
 * Builds a white, word-wrapped label inside a translucent black card with rounded corners and a
 * shadow. The card is sized to the measured text plus padding, placed at the top, middle or bottom
 * of the view's bounds, and added as a subview. A main-queue timer removes the card once the
 * duration has passed.
 */
#include "kits/Toast.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumora::kits {

namespace {
constexpr double edgeMargin = 10;
constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 10;
constexpr double widthShare = 0.8;
} // namespace

void Toast::show(ui::View& view, const std::string& message, double duration,
                 ToastPosition position) {
    // Written as !(duration > 0) so that NaN is rejected too; isfinite rejects infinity.
    if (!(duration > 0) || !std::isfinite(duration)) {
        foundation::log("Toast: not shown, its duration is not a positive number");
        return;
    }
    gfx::Rect area = view.bounds();
    auto label = std::make_shared<ui::Label>();
    label->setText(message);
    label->setFont(gfx::Font::system(16));
    label->setTextColor(gfx::Color::white());
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label->setTextAlignment(gfx::TextAlignment::Left);
    // The text may use 80% of the view's width less both paddings, but never less than 1 point: a
    // view 375 wide gives 375 * 0.8 - 20 = 280.
    double maxText = std::max(1.0, area.size.width * widthShare - horizontalPadding * 2);
    gfx::Size text = label->sizeThatFits({maxText, 0});
    text.width = std::min(text.width, maxText);

    double width = text.width + horizontalPadding * 2;
    double height = text.height + verticalPadding * 2;
    double x = area.midX() - width / 2;
    double y = area.midY() - height / 2;
    // Center keeps the centred y; Top and Bottom place the card 10 points inside the matching
    // edge.
    if (position == ToastPosition::Top)
        y = area.origin.y + edgeMargin;
    else if (position == ToastPosition::Bottom)
        y = area.origin.y + area.size.height - edgeMargin - height;

    auto card = std::make_shared<ui::View>(gfx::Rect{x, y, width, height});
    card->setAccessibilityIdentifier(accessibilityIdentifier);
    card->setBackgroundColor(gfx::Color{0, 0, 0, 0.8});
    card->editLook([](ui::LayerLook& look) {
        look.cornerRadius = 10;
        look.shadowOpacity = 0.8;
        look.shadowRadius = 6;
        look.shadowOffset = {4, 4};
    });
    card->setUserInteractionEnabled(false);
    label->setFrame({horizontalPadding, verticalPadding, text.width, text.height});
    card->addSubview(label);
    view.addSubview(card);

    // The timer holds the card weakly, so a card that has already been released is skipped.
    std::weak_ptr<ui::View> weak = card;
    foundation::DispatchQueue::main().asyncAfter(duration, [weak] {
        if (auto shown = weak.lock())
            shown->removeFromSuperview();
    });
}

} // namespace lumora::kits
