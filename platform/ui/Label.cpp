/*
 * Holds a label's plain or attributed text and turns it into a text style, a measured size and a
 * drawn block. Setters that can change the text's size mark both display and layout, while colour,
 * alignment and shrink settings only redraw. Drawing takes the style from textStyle and swaps in
 * displayFont, which shrinks the font to fit the current bounds when asked.
 */
#include "ui/Label.h"

#include "gfx/GraphicsContext.h"
#include "gfx/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace lumora::ui {

namespace {
// Without a minimum scale a shrinking label still keeps its text legible.
constexpr double kFloorScale = 0.05;

// Non-positive, infinite or NaN widths become 0, the no-limit width for measuring; NaN fails the
// isfinite test.
double usableWidth(double width) {
    return std::isfinite(width) && width > 0 ? width : 0;
}
} // namespace

Label::Label() {
    setUserInteractionEnabled(false);
}

Label::Label(const gfx::Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::changed() {
    setNeedsDisplay();
    setNeedsLayout();
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    attributed_.reset();
    changed();
}

void Label::setFont(gfx::Font font) {
    font_ = std::move(font);
    changed();
}

void Label::setTextColor(gfx::Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts clamp to 0, the unlimited case.
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setLineBreakMode(gfx::LineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedText> text) {
    attributed_ = std::move(text);
    // Clearing the attributed text keeps the current plain text.
    if (attributed_)
        text_ = attributed_->string;
    changed();
}

gfx::TextStyle Label::textStyle() const {
    gfx::TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.lineBreak = lineBreakMode_;
    style.numberOfLines = numberOfLines_;
    style.centerVertically = true;
    if (attributed_) {
        if (attributed_->font)
            style.font = *attributed_->font;
        if (attributed_->foregroundColor)
            style.color = *attributed_->foregroundColor;
        // The sign picks whether the fill is kept and the magnitude is a percentage of the point
        // size: strokeWidth -3 on a 20-point font gives a 0.6-point outline with fill. With no
        // strokeColor the outline takes the fill colour.
        if (attributed_->strokeWidth != 0) {
            gfx::TextStroke stroke;
            stroke.color = attributed_->strokeColor.value_or(style.color);
            stroke.width = std::abs(attributed_->strokeWidth) * style.font.pointSize() / 100;
            stroke.fill = attributed_->strokeWidth < 0;
            style.stroke = stroke;
        }
    }
    return style;
}

gfx::Font Label::displayFont() const {
    gfx::TextStyle style = textStyle();
    gfx::Rect b = bounds();
    // Without shrinking, with no text or with zero width, the unshrunk font is returned.
    if (!adjustsFontSize_ || text_.empty() || b.width() <= 0)
        return style.font;
    double minScale = std::max(minimumScaleFactor_, kFloorScale);
    // One line uses the layout engine's fitting size; any other count, including 0, searches by
    // measured height below.
    if (numberOfLines_ == 1) {
        double size = gfx::TextLayout::fittingPointSize(text_, style.font, b.width(), minScale);
        return style.font.withSize(size);
    }
    auto fits = [&](double pointSize) {
        gfx::TextStyle s = style;
        s.font = style.font.withSize(pointSize);
        return gfx::TextLayout::measure(text_, s, b.width()).height <= b.height();
    };
    double full = style.font.pointSize();
    if (fits(full))
        return style.font;
    // Largest size that fits, to a tenth of a point.
    double low = full * minScale;
    double high = full;
    // Bisection: from 17 points with the 0.05 floor, low starts at 0.85 and the 16.15-point gap
    // halves eight times to about 0.06. low is returned, so the floor size comes back even when
    // nothing fits.
    while (high - low > 0.1) {
        double mid = (low + high) / 2;
        (fits(mid) ? low : high) = mid;
    }
    return style.font.withSize(low);
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty())
        return {0, 0};
    gfx::Size measured = gfx::TextLayout::measure(text_, textStyle(), usableWidth(size.width));
    return {std::ceil(measured.width), std::ceil(measured.height)};
}

void Label::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    if (text_.empty())
        return;
    gfx::TextStyle style = textStyle();
    style.font = displayFont();
    context.drawText(text_, bounds(), style);
}

} // namespace lumora::ui
