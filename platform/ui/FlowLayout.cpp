/*
 * Computes item frames for one section by filling lines greedily. Each line takes items until the
 * next would overflow the room left after the insets, then every line but the last spreads its
 * spare room between its items. Frames go to frames_ and the size to contentSize_, which itemAt
 * reads after prepare.
 */
#include "ui/FlowLayout.h"

#include <algorithm>

namespace lumora::ui {

namespace {

// The layout works along two axes: "along" runs inside a line, "across" from
// one line to the next. For vertical scrolling along is x and across is y.
struct Extent {
    double along;
    double across;
};

} // namespace

void FlowLayout::prepare(const Section& section, gfx::Size viewSize) {
    bool vertical = scrollDirection_ == ScrollDirection::Vertical;
    const EdgeInsets& in = section.insets;
    double alongStart = vertical ? in.left : in.top;
    double alongEnd = vertical ? in.right : in.bottom;
    double acrossStart = vertical ? in.top : in.left;
    double acrossEnd = vertical ? in.bottom : in.right;
    double available = (vertical ? viewSize.width : viewSize.height) - alongStart - alongEnd;

    auto extentOf = [&](gfx::Size s) {
        return vertical ? Extent{s.width, s.height} : Extent{s.height, s.width};
    };

    frames_.assign(section.itemSizes.size(), gfx::Rect{});
    double lineStart = acrossStart;
    size_t first = 0;
    size_t count = section.itemSizes.size();
    bool anyLine = false;
    while (first < count) {
        // Gather the items of this line: at least one, then as many as fit.
        size_t last = first + 1;
        double used = extentOf(section.itemSizes[first]).along;
        // An item wider than the room still gets a line of its own, because the first item of a
        // line is taken before this test.
        while (last < count) {
            double next = extentOf(section.itemSizes[last]).along;
            if (used + section.interitemSpacing + next > available)
                break;
            used += section.interitemSpacing + next;
            ++last;
        }
        size_t n = last - first;
        double lineThickness = 0;
        double itemsAlong = 0;
        for (size_t i = first; i < last; ++i) {
            Extent e = extentOf(section.itemSizes[i]);
            lineThickness = std::max(lineThickness, e.across);
            itemsAlong += e.along;
        }
        bool finalLine = last == count;
        double spacing = section.interitemSpacing;
        // Example: vertical scrolling, width 320, left and right insets 10, items 90 wide, spacing
        // 10. Available is 300 and three items fit (290), so the spare 30 gives spacing 15 and x
        // is 10, 115, 220, with the last item ending at 310.
        if (!finalLine && n > 1)
            spacing = std::max(spacing, (available - itemsAlong) / static_cast<double>(n - 1));

        double pos = alongStart;
        for (size_t i = first; i < last; ++i) {
            Extent e = extentOf(section.itemSizes[i]);
            // Centred across the line: a 40-high item in a 60-high line starts 10 below the line's
            // start.
            double across = lineStart + (lineThickness - e.across) / 2;
            frames_[i] = vertical ? gfx::Rect{pos, across, e.along, e.across}
                                  : gfx::Rect{across, pos, e.across, e.along};
            pos += e.along + spacing;
        }
        lineStart += lineThickness + section.lineSpacing;
        first = last;
        anyLine = true;
    }
    // The line spacing added after the last line is taken back; with no items the extent is just
    // the two insets.
    double acrossTotal = (anyLine ? lineStart - section.lineSpacing : acrossStart) + acrossEnd;
    contentSize_ =
        vertical ? gfx::Size{viewSize.width, acrossTotal} : gfx::Size{acrossTotal, viewSize.height};
}

std::optional<int> FlowLayout::itemAt(gfx::Point contentPoint) const {
    // Linear scan; where frames overlap, the lowest index wins.
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].contains(contentPoint))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace lumora::ui
