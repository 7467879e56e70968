#pragma once

#include "gfx/Font.h"
#include "gfx/Size.h"
#include "gfx/TextStyle.h"

#include <string_view>

namespace lumora::gfx {

// Text measurement with the same layout engine that draws the text, so a
// measured box is exactly the box the text fills.
class TextLayout {
public:
    // The size text needs when laid out in a box width points wide (a width
    // of 0 or less means unbounded): the widest line's width and the height
    // of the lines shown (all of them when numberOfLines is 0). Empty text
    // measures zero by zero.
    static Size measure(std::string_view text, const TextStyle& style, double width);
    static Size measure(std::string_view text, const Font& font, double width,
                        int numberOfLines = 0, LineBreakMode mode = LineBreakMode::WordWrap);
    // How many lines the text takes at that width (0 for empty text).
    static int lineCount(std::string_view text, const TextStyle& style, double width);

    // The largest point size, no larger than the font's, at which the text
    // fits on one line of the given width, but never below
    // minimumScaleFactor times the font's size.
    static double fittingPointSize(std::string_view text, const Font& font, double width,
                                   double minimumScaleFactor);
    // The same for wrapped text: the largest size at which the text, wrapped
    // to box's width, fits box's height (and numberOfLines when above 0)
    // with no word wider than the box.
    static double fittingPointSize(std::string_view text, const Font& font, Size box,
                                   int numberOfLines, double minimumScaleFactor);
};

} // namespace lumora::gfx
