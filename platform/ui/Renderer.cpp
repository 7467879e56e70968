#include "ui/Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/GraphicsContext.h"
#include "gfx/AlphaBlur.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumora::ui {

namespace {

void drawLayer(View& view, gfx::GraphicsContext& context, bool withShadow);

// The area a view's drawing may cover in its own coordinates: its bounds,
// its shadow and whatever of its subviews reaches outside.
gfx::Rect visualExtent(View& view) {
    gfx::Rect bounds = view.presentationBounds();
    gfx::Rect extent = bounds;
    const LayerLook& look = view.layerLook();
    if (look.shadowOpacity > 0) {
        double m = std::ceil(std::max(0.0, look.shadowRadius) * 2);
        extent = extent.unionWith(
            bounds.offsetBy(look.shadowOffset.width, look.shadowOffset.height).insetBy(-m, -m));
    }
    if (look.masksToBounds)
        return extent;
    for (auto& child : view.subviews()) {
        if (child->isHidden())
            continue;
        gfx::Rect childBounds = child->presentationBounds();
        gfx::Point c = child->presentationCenter();
        gfx::AffineTransform t =
            gfx::AffineTransform::makeTranslation(-childBounds.midX(), -childBounds.midY())
                .concatenating(child->presentationTransform())
                .concatenating(gfx::AffineTransform::makeTranslation(c.x, c.y));
        extent = extent.unionWith(visualExtent(*child).applying(t));
    }
    return extent;
}

// Draws the view whole into a picture of its own (without alpha).
std::optional<gfx::GraphicsContext> drawOffscreen(View& view, const gfx::Rect& extent,
                                                  double scale, bool withShadow) {
    auto offscreen = gfx::GraphicsContext::imageContext(extent.size, false, scale);
    if (!offscreen)
        return std::nullopt;
    offscreen->translate(-extent.x(), -extent.y());
    drawLayer(view, *offscreen, withShadow);
    return offscreen;
}

// A drop shadow: the view's own drawing as coverage, blurred, tinted and
// drawn offset beneath it.
void drawShadow(View& view, gfx::GraphicsContext& context) {
    const LayerLook& look = view.layerLook();
    gfx::Rect extent = visualExtent(view).integral();
    auto offscreen = drawOffscreen(view, extent, context.scale(), false);
    if (!offscreen)
        return;
    gfx::Image picture = offscreen->makeImage();
    int w = picture.pixelWidth();
    int h = picture.pixelHeight();
    std::vector<std::uint8_t> rgba = picture.rgbaPixels();
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = rgba[i * 4 + 3];
    gfx::AlphaBlur::apply(coverage.data(), w, h, w,
                          std::max(0.0, look.shadowRadius) * context.scale() / 2);
    const gfx::Color& c = look.shadowColor;
    double opacity = std::clamp(look.shadowOpacity, 0.0, 1.0) * c.alpha;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        double a = coverage[i] / 255.0 * opacity;
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(std::lround(c.red * a * 255));
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(c.green * a * 255));
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(c.blue * a * 255));
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
    context.drawImage(gfx::Image::fromPixels(w, h, rgba, context.scale()),
                      extent.offsetBy(look.shadowOffset.width, look.shadowOffset.height));
}

void drawLayer(View& view, gfx::GraphicsContext& context, bool withShadow) {
    gfx::Rect bounds = view.presentationBounds();
    const LayerLook& look = view.layerLook();
    context.save();
    if (withShadow && look.shadowOpacity > 0 && look.shadowColor.alpha > 0)
        drawShadow(view, context);
    double radius = std::max(0.0, look.cornerRadius);
    if (auto background = view.backgroundColor(); background && background->alpha > 0) {
        context.setFillColor(*background);
        if (radius > 0)
            context.fillRoundedRect(bounds, radius);
        else
            context.fillRect(bounds);
    }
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
        Renderer::drawPlaced(*child, context);
    context.restore();
    if (look.borderWidth > 0 && look.borderColor.alpha > 0) {
        double w = look.borderWidth;
        context.setStrokeColor(look.borderColor);
        context.setLineWidth(w);
        gfx::Rect inner = bounds.insetBy(w / 2, w / 2);
        if (radius > 0)
            context.strokeRoundedRect(inner, std::max(0.0, radius - w / 2));
        else
            context.strokeRect(inner);
    }
    context.restore();
}

} // namespace


void Renderer::drawPlaced(View& view, gfx::GraphicsContext& context) {
    if (view.isHidden() || view.presentationAlpha() <= 0)
        return;
    gfx::Rect bounds = view.presentationBounds();
    gfx::Point center = view.presentationCenter();
    context.save();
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
    if (alpha >= 1) {
        drawLayer(view, context, true);
        return;
    }
    // A translucent view is drawn whole first and then blended once, so its
    // parts (border over background, subviews) do not show through one
    // another.
    gfx::Rect extent = visualExtent(view).integral();
    if (auto offscreen = drawOffscreen(view, extent, context.scale(), true))
        context.drawImage(offscreen->makeImage(), extent, alpha);
}

gfx::Image renderToImage(View& view, double scale) {
    view.layoutIfNeeded();
    gfx::Rect bounds = view.bounds();
    auto context = gfx::GraphicsContext::imageContext(bounds.size, false, scale);
    if (!context)
        return {};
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
    context->setFillColor(gfx::Color::white());
    context->fillRect({0, 0, bounds.width(), bounds.height()});
    context->translate(-bounds.x(), -bounds.y());
    Renderer::drawContent(window, *context);
    return context->makeImage();
}

} // namespace lumora::ui
