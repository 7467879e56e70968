/*
 * Lays out, draws and hit-tests the alert card for its controller. layoutSubviews measures the
 * title and message, chooses between one row and a stack of buttons, and stores card_, buttons_
 * and the two text heights. draw and buttonAt reuse those stored values, so they only match what
 * was last laid out. Touch handlers keep pressed_ for the highlight and, when a touch ends over a
 * button, hand its index to the controller's triggerAction.
 */
#include "ui/AlertView.h"

#include "gfx/GraphicsContext.h"
#include "gfx/TextLayout.h"
#include "ui/AlertController.h"

#include <algorithm>

namespace lumora::ui {

namespace {
constexpr double kCardWidth = 270;
constexpr double kPadding = 16;
constexpr double kGap = 4;
constexpr double kButtonHeight = 44;
constexpr double kCornerRadius = 13;

gfx::TextStyle titleStyle() {
    gfx::TextStyle style;
    style.font = gfx::Font::named("DejaVuSans-Bold", 17).value_or(gfx::Font::system(17));
    style.alignment = gfx::TextAlignment::Center;
    return style;
}

gfx::TextStyle messageStyle() {
    gfx::TextStyle style;
    style.font = gfx::Font::system(13);
    style.alignment = gfx::TextAlignment::Center;
    return style;
}

gfx::TextStyle buttonStyle() {
    gfx::TextStyle style;
    style.font = gfx::Font::system(17);
    style.color = gfx::Color::rgb(0, 122, 255);
    style.alignment = gfx::TextAlignment::Center;
    style.numberOfLines = 1;
    style.lineBreak = gfx::LineBreakMode::TruncateMiddle;
    style.centerVertically = true;
    return style;
}
} // namespace

AlertView::AlertView(AlertController& controller) : controller_(controller) {
    setBackgroundColor(gfx::Color::black().withAlpha(0.4));
}

void AlertView::layoutSubviews() {
    const auto& title = controller_.title();
    const auto& message = controller_.message();
    double textWidth = kCardWidth - 2 * kPadding;
    // An empty title still takes its line; no title takes none.
    titleHeight_ = 0;
    if (title) {
        gfx::TextStyle style = titleStyle();
        // A single letter is measured so an empty title gets one line of height, while draw skips
        // the empty text and leaves that line blank.
        titleHeight_ = title->empty() ? gfx::TextLayout::measure("X", style, textWidth).height
                                      : gfx::TextLayout::measure(*title, style, textWidth).height;
    }
    messageHeight_ = message && !message->empty()
                         ? gfx::TextLayout::measure(*message, messageStyle(), textWidth).height
                         : 0;
    // Padding above and below, both text heights, and a gap only when both texts exist. For
    // example, a 22-high title with a 32-high message gives 32 + 22 + 32 + 4 = 90; the message
    // alone gives 64.
    double textHeight = 2 * kPadding + titleHeight_ + messageHeight_ +
                        (titleHeight_ > 0 && messageHeight_ > 0 ? kGap : 0);
    std::size_t count = controller_.actions().size();
    // Two buttons share a row only when both titles fit in half of it;
    // otherwise they stack, so no title is cut short.
    bool sideBySide = count == 2;
    for (const auto& action : controller_.actions()) {
        gfx::TextStyle whole = buttonStyle();
        whole.lineBreak = gfx::LineBreakMode::WordWrap;
        whole.numberOfLines = 0;
        // Each title is measured unwrapped on one very wide line, and the row needs it within half
        // the card less margin: 270 / 2 - 16 = 119. One title wider than that, or any count other
        // than two, stacks the buttons.
        if (sideBySide && action.title &&
            gfx::TextLayout::measure(*action.title, whole, 10000).width > kCardWidth / 2 - 16)
            sideBySide = false;
    }
    // Two buttons in a row take 44; three stacked take 3 × 44 = 132.
    double buttonsHeight = sideBySide ? kButtonHeight : kButtonHeight * static_cast<double>(count);
    gfx::Rect b = bounds();
    // The card never grows taller than the screen less padding on each side. When clamped, the
    // buttons still sit at the card's bottom and the text area above them gets smaller.
    double height = std::min(textHeight + buttonsHeight, b.height() - 2 * kPadding);
    card_ = {b.midX() - kCardWidth / 2, b.midY() - height / 2, kCardWidth, height};
    buttons_.clear();
    // The buttons are anchored to the card's bottom edge, and the text is drawn from its top.
    double top = card_.maxY() - buttonsHeight;
    for (std::size_t i = 0; i < count; ++i) {
        if (sideBySide)
            buttons_.push_back({card_.x() + kCardWidth / 2 * static_cast<double>(i), top,
                                kCardWidth / 2, kButtonHeight});
        else
            buttons_.push_back({card_.x(), top + kButtonHeight * static_cast<double>(i), kCardWidth,
                                kButtonHeight});
    }
    setNeedsDisplay();
}

void AlertView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    context.setFillColor(gfx::Color::rgb(242, 242, 242, 0.97));
    context.fillRoundedRect(card_, kCornerRadius);
    double textWidth = kCardWidth - 2 * kPadding;
    double y = card_.y() + kPadding;
    if (const auto& title = controller_.title(); title && !title->empty())
        context.drawText(*title, {card_.x() + kPadding, y, textWidth, titleHeight_}, titleStyle());
    // Advancing by the same title height and gap as layout keeps the message where layout measured
    // room for it.
    y += titleHeight_ + (titleHeight_ > 0 && messageHeight_ > 0 ? kGap : 0);
    if (const auto& message = controller_.message(); message && !message->empty())
        context.drawText(*message, {card_.x() + kPadding, y, textWidth, messageHeight_},
                         messageStyle());
    context.save();
    // Clipping to the rounded card keeps the pressed fill and the separator lines inside its
    // corners.
    context.clipRoundedRect(card_, kCornerRadius);
    context.setStrokeColor(gfx::Color::rgb(60, 60, 67, 0.29));
    context.setLineWidth(0.5);
    const auto& actions = controller_.actions();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const gfx::Rect& r = buttons_[i];
        if (pressed_ == i) {
            context.setFillColor(gfx::Color::rgb(0, 0, 0, 0.08));
            context.fillRect(r);
        }
        // Every button gets a hairline along its top edge, which separates it from the text or
        // from the button above.
        context.strokeLine({r.minX(), r.minY()}, {r.maxX(), r.minY()});
        // Only a button sharing the first button's row gets a vertical divider on its left. That
        // is the second button when they sit side by side.
        if (i > 0 && r.minY() == buttons_[0].minY())
            context.strokeLine({r.minX(), r.minY()}, {r.minX(), r.maxY()});
        if (actions[i].title)
            context.drawText(*actions[i].title, r.insetBy(8, 0), buttonStyle());
    }
    context.restore();
}

std::optional<std::size_t> AlertView::buttonAt(gfx::Point point) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].contains(point))
            return i;
    return std::nullopt;
}

void AlertView::touchesBegan(const Touches& touches, const Event&) {
    // Only the first touch is followed. A touch that starts outside every button leaves pressed_
    // empty, so nothing is highlighted.
    pressed_ = buttonAt(touches.front().location(this));
    setNeedsDisplay();
}

void AlertView::touchesMoved(const Touches& touches, const Event&) {
    auto now = buttonAt(touches.front().location(this));
    if (now != pressed_) {
        pressed_ = now;
        setNeedsDisplay();
    }
}

void AlertView::touchesEnded(const Touches& touches, const Event&) {
    // The highlight is cleared before the controller is told. The action that runs is the one for
    // whichever button the touch ends over; ending outside every button triggers nothing.
    auto released = buttonAt(touches.front().location(this));
    pressed_.reset();
    setNeedsDisplay();
    if (released)
        controller_.triggerAction(*released);
}

// A cancelled touch only clears the highlight and never triggers an action.
void AlertView::touchesCancelled(const Touches&, const Event&) {
    pressed_.reset();
    setNeedsDisplay();
}

} // namespace lumora::ui
