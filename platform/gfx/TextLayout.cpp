/*
 * Measures text by building a throwaway PangoText on the thread's measuring context, so each call
 * lays the text out anew. The fitting searches shrink the font: for one line, a linear guess
 * followed by 1% steps; for wrapped text, a bisection between the smallest and the full size.
 */
#include "gfx/TextLayout.h"

#include "gfx/PangoText.h"

#include <algorithm>
#include <cmath>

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
    // A NaN or infinite factor becomes 1, which means no shrinking; other factors are clamped to
    // 0…1.
    double smallest =
        full * std::clamp(std::isfinite(minimumScaleFactor) ? minimumScaleFactor : 1.0, 0.0, 1.0);
    // A width of 0 with one line measures the whole line unbroken.
    auto lineWidth = [&](double size) { return measure(text, font.withSize(size), 0, 1).width; };
    double natural = lineWidth(full);
    if (text.empty() || natural <= width)
        return full;
    // Zero, negative or NaN widths fail this test, and no size can fit them.
    if (!(width > 0))
        return smallest;
    // Width grows almost linearly with size; start from the linear guess and
    // step down until the line really fits.
    double size = full * width / natural;
    // Example: at 20 pt the line is 300 wide and the box 240, so the guess is 16 pt. Forty 1%
    // steps can go down to about 67% of the guess, and the result never drops below smallest.
    for (int i = 0; i < 40 && size > smallest && lineWidth(size) > width; ++i)
        size *= 0.99;
    return std::max(size, smallest);
}

double TextLayout::fittingPointSize(std::string_view text, const Font& font, Size box,
                                    int numberOfLines, double minimumScaleFactor) {
    double full = font.pointSize();
    double smallest =
        full * std::clamp(std::isfinite(minimumScaleFactor) ? minimumScaleFactor : 1.0, 0.0, 1.0);
    // The widest word decides whether a size breaks words apart.
    std::string_view widest;
    double widestWidth = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Runs of separators give empty words, which are skipped. start moves past each separator,
        // and past the end after the last word, which ends the loop.
        std::size_t end = text.find_first_of(" \t\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        auto word = text.substr(start, end - start);
        if (!word.empty()) {
            double w = measure(word, font, 0, 1).width;
            if (w > widestWidth) {
                // The widest word is picked once at the full size and then checked again at every
                // size that is tried.
                widestWidth = w;
                widest = word;
            }
        }
        start = end + 1;
    }
    auto fits = [&](double size) {
        Font sized = font.withSize(size);
        if (!widest.empty() && measure(widest, sized, 0, 1).width > box.width)
            return false;
        TextStyle style;
        style.font = sized;
        // lineCount runs with WordWrap and no line limit, so every wrapped line is counted.
        if (numberOfLines > 0 && lineCount(text, style, box.width) > numberOfLines)
            return false;
        return measure(text, style, box.width).height <= box.height;
    };
    if (text.empty() || fits(full))
        return full;
    if (!(box.width > 0) || !(box.height > 0) || !fits(smallest))
        return smallest;
    double low = smallest, high = full; // fits(low), !fits(high)
    // Each step halves the interval, so from 10 to 20 pt it falls below 0.01 after ten steps; low
    // stays the largest size known to fit.
    for (int i = 0; i < 14 && high - low > 0.01; ++i) {
        double mid = (low + high) / 2;
        (fits(mid) ? low : high) = mid;
    }
    return low;
}

} // namespace lumora::gfx
