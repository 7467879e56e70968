/*
 * Checks how a flow layout places the items of one section. It fills lines across, or columns down
 * when the direction is horizontal. It spreads spare room among the items of full lines, centers
 * items of different sizes within a line, and reports a content size that includes the insets.
 * grid builds a section of count equal-sized items. The first inset is the top and the second the
 * left, as the expected frames show.
 */
#include "ui/FlowLayout.h"

#include <gtest/gtest.h>

using lumora::gfx::Point;
using lumora::gfx::Rect;
using lumora::gfx::Size;
using lumora::ui::EdgeInsets;
using lumora::ui::FlowLayout;
using lumora::ui::ScrollDirection;

namespace {

FlowLayout::Section grid(int count, Size size, double line, double inter, EdgeInsets insets) {
    FlowLayout::Section s;
    s.itemSizes.assign(static_cast<size_t>(count), size);
    s.lineSpacing = line;
    s.interitemSpacing = inter;
    s.insets = insets;
    return s;
}

} // namespace

TEST(FlowLayout, VerticalGridFillsRowsAndJustifiesFullOnes) {
    // 80-point cells, no inter-item spacing, 2 between lines, insets 2/5/5/5:
    // a 335-point row holds four cells with 5 points of spare room.
    FlowLayout layout;
    layout.prepare(grid(6, {80, 80}, 2, 0, {2, 5, 5, 5}), {340, 600});
    const auto& f = layout.frames();
    ASSERT_EQ(f.size(), 6u);
    // 340 less the two 5-point side insets leaves 330. Four 80-point cells use 320, so the 10
    // spare points are split over three gaps, about 3.33 each.
    double gap = (330.0 - 4 * 80) / 3;
    EXPECT_EQ(f[0], (Rect{5, 2, 80, 80}));
    EXPECT_DOUBLE_EQ(f[1].x(), 5 + 80 + gap);
    // The fourth cell ends exactly at the right inset, 340 - 5.
    EXPECT_DOUBLE_EQ(f[3].maxX(), 335);
    // The last row keeps the minimum spacing.
    EXPECT_EQ(f[4], (Rect{5, 84, 80, 80}));
    // The second row's y is the top inset 2, plus 80, plus the line spacing 2, which gives 84.
    // With zero inter-item spacing this cell sits at 5 + 80.
    EXPECT_EQ(f[5], (Rect{85, 84, 80, 80}));
    EXPECT_EQ(layout.contentSize(), (Size{340, 2 + 80 + 2 + 80 + 5}));
}

TEST(FlowLayout, HorizontalStripPutsOneItemPerColumn) {
    // A tool bar: 68x69 items, spacing 12, in a strip 80 points high.
    FlowLayout layout;
    layout.setScrollDirection(ScrollDirection::Horizontal);
    layout.prepare(grid(5, {68, 69}, 12, 12, {}), {200, 80});
    const auto& f = layout.frames();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[static_cast<size_t>(i)], (Rect{i * 80.0, 0, 68, 69})) << i;
    // Two 69-point items plus 12 of spacing need 150 points, more than the 80-point strip. So each
    // column holds one item, and the columns step by 68 + 12 = 80.
    EXPECT_EQ(layout.contentSize(), (Size{5 * 68 + 4 * 12, 80}));
}

TEST(FlowLayout, HorizontalFillsColumnsTopToBottom) {
    FlowLayout layout;
    layout.setScrollDirection(ScrollDirection::Horizontal);
    layout.prepare(grid(5, {40, 40}, 10, 10, {5, 5, 5, 5}), {300, 100});
    const auto& f = layout.frames();
    // 90 points of column: two items per column, justified to fill it.
    EXPECT_EQ(f[0], (Rect{5, 5, 40, 40}));
    EXPECT_EQ(f[1], (Rect{5, 55, 40, 40}));
    EXPECT_EQ(f[2], (Rect{55, 5, 40, 40}));
    EXPECT_EQ(f[4], (Rect{105, 5, 40, 40}));
    // The width is the left inset 5, plus three columns of 40, two gaps of 10 and the right inset
    // 5, for 150 in all; the height stays at the view's 100.
    EXPECT_EQ(layout.contentSize(), (Size{5 + 40 * 3 + 10 * 2 + 5, 100}));
}

TEST(FlowLayout, ItemsOfDifferentHeightsAreCenteredInTheirRow) {
    FlowLayout layout;
    FlowLayout::Section s;
    s.itemSizes = {{50, 20}, {50, 60}, {50, 40}};
    s.lineSpacing = 0;
    s.interitemSpacing = 10;
    layout.prepare(s, {400, 400});
    const auto& f = layout.frames();
    // The row is as high as its tallest item, 60. The 20-high item is centered at (60 - 20) / 2 =
    // 20 and the 40-high one at 10. As the last line, the row keeps the 10-point spacing, so the
    // items sit at x 0, 60 and 120.
    EXPECT_EQ(f[0], (Rect{0, 20, 50, 20}));
    EXPECT_EQ(f[1], (Rect{60, 0, 50, 60}));
    EXPECT_EQ(f[2], (Rect{120, 10, 50, 40}));
    EXPECT_EQ(layout.contentSize().height, 60);
}

TEST(FlowLayout, FindsTheItemAtAPointAndNoneBetweenItems) {
    FlowLayout layout;
    // 175 points less 10 of insets leaves 165, where two 80-point cells fit with 5 to spare. So
    // item 1 spans x 90..170, and item 2 starts the second line at y 84.
    layout.prepare(grid(3, {80, 80}, 2, 0, {2, 5, 5, 5}), {175, 400});
    EXPECT_EQ(layout.itemAt({10, 10}), 0);
    EXPECT_EQ(layout.itemAt({100, 40}), 1);
    EXPECT_EQ(layout.itemAt({20, 100}), 2);
    EXPECT_EQ(layout.itemAt({2, 40}), std::nullopt);  // in the inset
    // y 83 lies in the 2-point line spacing between 82 and 84.
    EXPECT_EQ(layout.itemAt({20, 83}), std::nullopt); // between two lines
}

TEST(FlowLayout, EmptySectionHasOnlyItsInsets) {
    FlowLayout layout;
    layout.prepare(grid(0, {80, 80}, 2, 0, {2, 5, 5, 5}), {175, 400});
    EXPECT_TRUE(layout.frames().empty());
    // The height is just the top and bottom insets, 2 + 5; the width is the view's.
    EXPECT_EQ(layout.contentSize(), (Size{175, 7}));
}

TEST(FlowLayout, AnItemWiderThanTheViewGetsALineOfItsOwn) {
    FlowLayout layout;
    FlowLayout::Section s;
    s.itemSizes = {{30, 30}, {500, 30}, {30, 30}};
    s.lineSpacing = 5;
    s.interitemSpacing = 5;
    layout.prepare(s, {200, 400});
    const auto& f = layout.frames();
    EXPECT_EQ(f[0], (Rect{0, 0, 30, 30}));
    // The 500-point item keeps its width in the 200-point view; lines step by 30 + 5.
    EXPECT_EQ(f[1], (Rect{0, 35, 500, 30}));
    EXPECT_EQ(f[2], (Rect{0, 70, 30, 30}));
}
