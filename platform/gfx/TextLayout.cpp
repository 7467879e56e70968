#include "gfx/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "gfx/PangoText.h"

namespace lumora::gfx {

Size TextLayout::measure(std::string_view text, const TextStyle& style, double width) {
    return PangoText(PangoText::measuringContext(), text, style, width).size();
}

Size TextLayout::measure(std::string_view text, const Font& font, double width, int numberOfLines,
                         LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.numberOfLines = numberOfLines;
    style.lineBreak = mode;
    return measure(text, style, width);
}

int TextLayout::lineCount(std::string_view text, const TextStyle& style, double width) {
    return PangoText(PangoText::measuringContext(), text, style, width).lineCount();
}

double TextLayout::fittingPointSize(std::string_view text, const Font& font, double width,
                                    double minimumScaleFactor) {
    double full = font.pointSize();
    double smallest = full * std::clamp(std::isfinite(minimumScaleFactor) ? minimumScaleFactor : 1.0,
                                        0.0, 1.0);
    auto lineWidth = [&](double size) { return measure(text, font.withSize(size), 0, 1).width; };
    double natural = lineWidth(full);
    if (text.empty() || natural <= width)
        return full;
    if (!(width > 0))
        return smallest;
    // Width grows almost linearly with size; start from the linear guess and
    // step down until the line really fits.
    double size = full * width / natural;
    for (int i = 0; i < 40 && size > smallest && lineWidth(size) > width; ++i)
        size *= 0.99;
    return std::max(size, smallest);
}

} // namespace lumora::gfx
