#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Shadow.h"
#include "gfx/Size.h"

#include <optional>

namespace lumora::gfx {

enum class TextAlignment { Left, Center, Right };

// Wrapping modes break long text into lines; the truncating modes also wrap
// but put an ellipsis where the shown lines end; Clip keeps one line per
// paragraph and cuts what does not fit.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// An outline around the glyphs, centred on their edges.
struct TextStroke {
    Color color = Color::black();
    double width = 1; // points
    bool fill = true; // false: outline only
};

struct TextStyle {
    Font font = Font::system(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    int numberOfLines = 0;         // 0: as many as the text needs
    bool centerVertically = false; // label style: the lines sit in the middle of the rect
    std::optional<TextStroke> stroke;
    std::optional<Shadow> shadow; // cast by the fill and the stroke
};

} // namespace lumora::gfx
