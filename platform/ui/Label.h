#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/TextStyle.h"
#include "ui/View.h"

#include <optional>
#include <string>

namespace lumora::ui {

// Text with one set of attributes, the ones labels are given here: a font,
// a fill colour and an outline. strokeWidth is a percentage of the point
// size; positive draws the outline only, negative fills and outlines.
struct AttributedText {
    std::string string;
    std::optional<gfx::Font> font;
    std::optional<gfx::Color> foregroundColor;
    std::optional<gfx::Color> strokeColor;
    double strokeWidth = 0;
};

// Read-only text, laid out with the same engine that measures it. The lines
// sit vertically centred in the bounds. It takes no touches by default.
class Label : public View {
public:
    Label();
    explicit Label(const gfx::Rect& frame);

    const std::string& text() const { return text_; }
    // Plain text replaces any attributed text.
    void setText(std::string text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    gfx::LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(gfx::LineBreakMode mode);

    // Shrink the font, down to minimumScaleFactor of its size, until the text
    // fits: on one line across the width, or within the bounds for more lines.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);

    // Setting attributed text also sets `text` to its string.
    const std::optional<AttributedText>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedText> text);

    // The style the text is drawn with before any shrinking.
    gfx::TextStyle textStyle() const;
    // The font actually used in the current bounds (after shrinking).
    gfx::Font displayFont() const;

    // The text's size laid out in size.width (unbounded when not positive or
    // not finite), rounded up to whole points.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

private:
    void changed();

    std::string text_;
    gfx::Font font_ = gfx::Font::system(17);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    int numberOfLines_ = 1;
    gfx::LineBreakMode lineBreakMode_ = gfx::LineBreakMode::TruncateTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    std::optional<AttributedText> attributed_;
};

} // namespace lumora::ui
