/*
 * Checks how a label measures and shrinks its text. It covers sizeToFit and sizeThatFits under
 * wrapping and line limits, font scaling to fit the label's width, and the text style built from
 * attributed text. heightForLabel measures a string as a multi-line, word-wrapped label of fixed
 * width and returns the fitted height.
 */
#include "ui/Label.h"

#include "gfx/TextLayout.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

namespace ui = lumora::ui;
using lumora::gfx::Font;
using lumora::gfx::Rect;

namespace {

// The text-object measuring: a label of the given width and unbounded height,
// unlimited lines, word wrapping; size it to fit; its height.
double heightForLabel(const std::string& text, const Font& font, double width) {
    // The height is the largest double, so only the width limits the layout.
    ui::Label label(Rect{0, 0, width, std::numeric_limits<double>::max()});
    // 0 lets the label use as many lines as the text needs.
    label.setNumberOfLines(0);
    label.setLineBreakMode(lumora::gfx::LineBreakMode::WordWrap);
    label.setFont(font);
    label.setText(text);
    label.sizeToFit();
    return label.frame().height();
}

} // namespace

TEST(Label, SizeToFitGrowsWithTheLinesTheTextNeeds) {
    Font font = Font::system(50);
    double one = heightForLabel("Hello", font, 340);
    double two = heightForLabel("Hello there", font, 200);
    double many = heightForLabel("A rather long text that needs several lines here", font, 200);
    // At 50 points a single line is expected to be more than 40 tall.
    EXPECT_GT(one, 40);
    // At width 200, "Hello there" is expected to break into two lines, so its height is about
    // twice one line, within a quarter of a line.
    EXPECT_NEAR(two, 2 * one, one * 0.25);
    EXPECT_GT(many, 3 * one - 1);
    // Word wrapping: a narrower box never needs fewer lines.
    EXPECT_GE(heightForLabel("Hello there", font, 150), two);
}

TEST(Label, SizeToFitKeepsTheOriginAndNeverExceedsTheWidth) {
    ui::Label label(Rect{40, 30, 300, 10});
    label.setNumberOfLines(0);
    label.setFont(Font::system(20));
    label.setText("Some words that wrap across the width of the label");
    label.sizeToFit();
    EXPECT_EQ(label.frame().origin, (lumora::gfx::Point{40, 30}));
    EXPECT_LE(label.frame().width(), 300);
    // At 20 points the sentence needs several lines within 300 points, so the height grows from 10
    // to over 30 while the origin stays put.
    EXPECT_GT(label.frame().height(), 30);
}

TEST(Label, OneLineLabelMeasuresOneLine) {
    ui::Label label(Rect{0, 0, 100, 100});
    label.setFont(Font::system(20));
    label.setText("Some words that wrap across the width of the label");
    auto size = label.sizeThatFits({100, 100});
    EXPECT_LE(size.width, 100);
    // Without setNumberOfLines the label measures a single line, under 40 tall at 20 points; an
    // empty label measures 0 by 0.
    EXPECT_LT(size.height, 40);
    EXPECT_EQ(ui::Label().sizeThatFits({100, 100}), (lumora::gfx::Size{0, 0}));
}

TEST(Label, ShrinksTheFontToFitItsWidth) {
    ui::Label label(Rect{0, 0, 60, 30});
    label.setFont(Font::system(14));
    label.setText(" A long title ");
    // Before font adjustment is turned on, the display font is the font that was set.
    EXPECT_EQ(label.displayFont().pointSize(), 14);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.3);
    EXPECT_LT(label.displayFont().pointSize(), 14);
    // The shrunken size stays at or above 14 * 0.3 = 4.2 points.
    EXPECT_GE(label.displayFont().pointSize(), 14 * 0.3);
}

TEST(Label, ShrinksAManyLineTextIntoItsBounds) {
    // A text object: the label is narrower than the width it was measured at.
    Font font = Font::system(50);
    std::string text = "Many words going onto several lines";
    double h = heightForLabel(text, font, 300);
    // The label has the height measured at 300 wide but is 60 points narrower, so at 50 points the
    // text would need more lines than fit.
    ui::Label label(Rect{0, 0, 240, h});
    label.setNumberOfLines(0);
    label.setFont(font);
    label.setText(text);
    label.setAdjustsFontSizeToFitWidth(true);
    double shown = label.displayFont().pointSize();
    EXPECT_LE(shown, 50);
    lumora::gfx::TextStyle style = label.textStyle();
    style.font = label.displayFont();
    // The shrunken font is expected to make the text fit within height h when laid out at 240.
    EXPECT_LE(lumora::gfx::TextLayout::measure(text, style, 240).height, h);
}

TEST(Label, AttributedStrokeBecomesAnOutline) {
    ui::Label label;
    label.setFont(Font::system(20));
    ui::AttributedText text;
    text.string = "Outlined";
    text.strokeColor = lumora::gfx::Color::white();
    text.foregroundColor = lumora::gfx::Color::black();
    text.strokeWidth = -5; // fill and outline, 5% of the point size
    label.setAttributedText(text);
    EXPECT_EQ(label.text(), "Outlined");
    auto style = label.textStyle();
    ASSERT_TRUE(style.stroke.has_value());
    // A stroke width of -5 at 20 points gives 20 * 5 / 100 = 1.0, and the negative sign means the
    // glyphs are also filled.
    EXPECT_DOUBLE_EQ(style.stroke->width, 1.0);
    EXPECT_TRUE(style.stroke->fill);
    EXPECT_EQ(style.stroke->color, lumora::gfx::Color::white());
    label.setText("Plain");
    // Setting plain text drops the attributed text, and with it the stroke.
    EXPECT_FALSE(label.attributedText().has_value());
    EXPECT_FALSE(label.textStyle().stroke.has_value());
}
