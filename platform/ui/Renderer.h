#pragma once

#include "gfx/Image.h"

namespace lumora::gfx {
class GraphicsContext;
}

namespace lumora::ui {

class View;
class Window;

// Draws view trees with a graphics context: each view's background, layer
// look (shadow, rounded corners, clipping, border), its own draw() and its
// subviews, through their transforms and alpha, skipping hidden ones.
// Animated views are drawn as they are shown at this moment.
class Renderer {
public:
    // Draws `view` placed in its superview: the context is in the
    // superview's bounds coordinates.
    static void drawPlaced(View& view, gfx::GraphicsContext& context);
    // Draws `view`'s content and subviews in its own bounds coordinates,
    // leaving out its own position and transform (its alpha applies).
    static void drawContent(View& view, gfx::GraphicsContext& context);
};

// A picture of `view` and its subviews, the size of its bounds at `scale`,
// transparent where nothing is drawn. The view's own position and transform
// are left out, as when drawing it into a context of its own. The empty
// picture when the bounds are empty.
gfx::Image renderToImage(View& view, double scale);

// The whole window as the screen shows it: laid out, on white.
gfx::Image renderWindow(Window& window, double scale);

} // namespace lumora::ui
