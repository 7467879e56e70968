/*
 * drawPlaced positions a view in its superview's coordinates and hands off to drawContent.
 * drawContent draws the background, the view's own draw() and its subviews (each again through
 * drawPlaced), then the border. All of it uses presentation values, so animations appear
 * mid-flight. Translucent or shadowed views are gathered into one transparency layer. The two
 * image functions make an offscreen context and draw a view's content into it.
 */
#include "ui/Renderer.h"

#include "gfx/GraphicsContext.h"
#include "gfx/Shadow.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>

namespace lumora::ui {

void Renderer::drawPlaced(View& view, gfx::GraphicsContext& context) {
    // Skipping here also skips every subview of a hidden or fully transparent view.
    if (view.isHidden() || view.presentationAlpha() <= 0)
        return;
    gfx::Rect bounds = view.presentationBounds();
    gfx::Point center = view.presentationCenter();
    context.save();
    // The order matters: move to the view's center, apply the transform about that point, then
    // shift the bounds' middle onto it. Example: bounds (0,0,100,50) with center (200,300) puts
    // bounds point (50,25) at (200,300).
    context.translate(center.x, center.y);
    context.concat(view.presentationTransform());
    context.translate(-bounds.midX(), -bounds.midY());
    drawContent(view, context);
    context.restore();
}

void Renderer::drawContent(View& view, gfx::GraphicsContext& context) {
    double alpha = view.presentationAlpha();
    if (alpha <= 0)
        return;
    gfx::Rect bounds = view.presentationBounds();
    const LayerLook& look = view.layerLook();
    bool shadow = look.shadowOpacity > 0 && look.shadowColor.alpha > 0;
    // A translucent or shadowed view is drawn whole, then blended once, so
    // its parts (border over background, subviews) do not show through one
    // another and it casts one shadow.
    bool layered = alpha < 1 || shadow;
    context.save();
    if (layered) {
        // Multiplying by the context's alpha makes nested translucency compound: 0.5 inside 0.5
        // draws at 0.25.
        context.setAlpha(context.alpha() * alpha);
        if (shadow)
            context.setShadow(
                gfx::Shadow{look.shadowColor.withAlpha(look.shadowColor.alpha *
                                                       std::clamp(look.shadowOpacity, 0.0, 1.0)),
                            look.shadowOffset, std::max(0.0, look.shadowRadius)});
        context.beginTransparencyLayer();
    }
    double radius = std::max(0.0, look.cornerRadius);
    if (auto background = view.backgroundColor(); background && background->alpha > 0) {
        context.setFillColor(*background);
        if (radius > 0)
            context.fillRoundedRect(bounds, radius);
        else
            context.fillRect(bounds);
    }
    // This inner save limits the clip to the view's own drawing and its subviews. The border,
    // drawn after the restore, is not clipped.
    context.save();
    if (look.masksToBounds) {
        if (radius > 0)
            context.clipRoundedRect(bounds, radius);
        else
            context.clip(bounds);
    }
    view.draw(context, bounds);
    // Copy: drawing must not change the tree, but be safe if it does.
    auto children = view.subviews();
    for (auto& child : children)
        drawPlaced(*child, context);
    context.restore();
    if (look.borderWidth > 0 && look.borderColor.alpha > 0) {
        double w = look.borderWidth;
        context.setStrokeColor(look.borderColor);
        context.setLineWidth(w);
        // The stroke straddles its path, so insetting by half the width keeps it inside the
        // bounds. A 4-wide border on 100-wide bounds strokes a 96-wide rect with the radius cut by
        // 2.
        gfx::Rect inner = bounds.insetBy(w / 2, w / 2);
        if (radius > 0)
            context.strokeRoundedRect(inner, std::max(0.0, radius - w / 2));
        else
            context.strokeRect(inner);
    }
    if (layered)
        context.endTransparencyLayer();
    context.restore();
}

gfx::Image renderToImage(View& view, double scale) {
    view.layoutIfNeeded();
    gfx::Rect bounds = view.bounds();
    auto context = gfx::GraphicsContext::imageContext(bounds.size, false, scale);
    // With no context, the result is the empty image.
    if (!context)
        return {};
    // Shifting by the bounds origin puts it at the image's top-left corner, so a scrolled view
    // renders the part it shows.
    context->translate(-bounds.x(), -bounds.y());
    Renderer::drawContent(view, *context);
    return context->makeImage();
}

gfx::Image renderWindow(Window& window, double scale) {
    window.layoutForDisplay();
    gfx::Rect bounds = window.bounds();
    auto context = gfx::GraphicsContext::imageContext(bounds.size, true, scale);
    if (!context)
        return {};
    // Painting white first means any area nothing covers comes out white.
    context->setFillColor(gfx::Color::white());
    context->fillRect({0, 0, bounds.width(), bounds.height()});
    context->translate(-bounds.x(), -bounds.y());
    Renderer::drawContent(window, *context);
    return context->makeImage();
}

} // namespace lumora::ui
