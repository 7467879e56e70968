/*
 * Draws the layer's text shifted down so that one line sits near the vertical middle.
 */
#include "engine/CXETextLayer.h"

namespace lumora {

void CXETextLayer::drawInContext(gfx::GraphicsContext& context) const {
    context.save();
    // Bounds 100 high with size 36 give an offset of (100 - 36) / 2 - 3.6 = 28.4 points down.
    context.translate(0, (bounds.size.height - fontSize) * 0.5 - fontSize / 10);
    drawText(context);
    context.restore();
}

void CXETextLayer::drawText(gfx::GraphicsContext& context) const {
    gfx::TextStyle style;
    style.font = font.withSize(fontSize);
    style.color = foregroundColor;
    style.alignment = alignment;
    context.drawText(string, bounds, style);
}

} // namespace lumora
