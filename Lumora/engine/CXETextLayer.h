#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/GraphicsContext.h"
#include "gfx/Rect.h"
#include "gfx/TextStyle.h"

#include <string>

namespace lumora {

// A text layer whose single line of text sits in the vertical middle of its
// bounds instead of at the top.
class CXETextLayer {
public:
    virtual ~CXETextLayer() = default;

    std::string string;
    double fontSize = 36;
    gfx::Font font = gfx::Font::system(36);
    gfx::Color foregroundColor = gfx::Color::white();
    gfx::TextAlignment alignment = gfx::TextAlignment::Left;
    gfx::Rect bounds;

    virtual void drawInContext(gfx::GraphicsContext& context) const;

protected:
    // The plain text layer's drawing: the text from the top of the bounds.
    void drawText(gfx::GraphicsContext& context) const;
};

} // namespace lumora
