/*
 * Draws into an ARGB32 Cairo image surface in points. Alongside Cairo's own state, it keeps the
 * pieces it handles itself: fill and stroke colours, a global alpha, a device-space mask plane
 * from clipToMask, a shadow, and a collapsed flag for singular transforms. Drawing calls go
 * through paint: when nothing needs compositing the drawing goes straight to the surface, and
 * otherwise it is captured as a Cairo group that composite shadows, fades and masks. save and
 * restore keep a stack of that state in step with Cairo's stack, and transparency layers record
 * the depth they began at. makeImage copies the pixels out.
 */
#include "gfx/GraphicsContext.h"

#include "gfx/AlphaBlur.h"
#include "gfx/ImageCodec.h"
#include "gfx/PangoText.h"
#include "gfx/PixelConversion.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace lumora::gfx {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using SharedSurface = std::shared_ptr<cairo_surface_t>;
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Shared ownership lets one mask plane sit in saved states and the current one; the last holder
// destroys the surface.
SharedSurface share(cairo_surface_t* s) {
    return SharedSurface(s, SurfaceDeleter{});
}

// Cairo's xx, yx, xy, yy, x0, y0 line up with a, b, c, d, tx, ty, since both compute x' = a*x +
// c*y + tx.
cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

AffineTransform fromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Pixels for a size in points. Truncation as asked, with a little slack so
// that 100 / 3 * 3 still gives 100.
int pixelsFor(double points, double scale) {
    double pixels = points * scale;
    // E.g. 100 / 3 at scale 3 is 99.999…, and adding 1e-9 before truncating gives 100. Anything
    // under one pixel, non-finite or above a million gives 0, which imageContext treats as
    // failure.
    if (!std::isfinite(pixels) || pixels < 1 - 1e-9)
        return 0;
    if (pixels > 1e6)
        return 0;
    return int(pixels + 1e-9);
}

bool ok(cairo_surface_t* s) {
    return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
}

// A Cairo view of a picture's pixels (no copy; Cairo only reads them).
SurfacePtr surfaceOf(const Image& image) {
    // The surface borrows the image's buffer, so the image must outlive it.
    return SurfacePtr(cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.nativeData()), CAIRO_FORMAT_ARGB32, image.pixelWidth(),
        image.pixelHeight(), image.nativeBytesPerRow()));
}

// Bitmap pixel space -> user space, drawing the picture into rect.
AffineTransform placement(const Image& image, const Rect& rect, bool oriented) {
    double w = image.pixelWidth(), h = image.pixelHeight();
    AffineTransform t;
    // The bitmap is first oriented in pixel space, then scaled to fill rect and moved to rect's
    // origin. E.g. a 200×100 bitmap whose orientation swaps axes is shown 100×200; drawn into
    // 50×100, it scales by 0.5 both ways.
    double shownW = w, shownH = h;
    if (oriented) {
        t = orientationTransform(image.orientation(), w, h);
        if (swapsAxes(image.orientation()))
            std::swap(shownW, shownH);
    }
    return t
        .concatenating(AffineTransform::makeScale(rect.width() / shownW, rect.height() / shownH))
        .concatenating(AffineTransform::makeTranslation(rect.x(), rect.y()));
}

PatternPtr patternFor(cairo_surface_t* surface, const AffineTransform& bitmapToUser,
                      cairo_filter_t filter = CAIRO_FILTER_GOOD) {
    PatternPtr pattern(cairo_pattern_create_for_surface(surface));
    // A Cairo pattern matrix maps user space to pattern space, so the inverse of bitmapToUser is
    // needed.
    cairo_matrix_t m = toCairo(bitmapToUser.inverted());
    cairo_pattern_set_matrix(pattern.get(), &m);
    // Padding plus a rectangle fill gives edges antialiased by geometry,
    // not faded by the filter reaching past the last row.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), filter);
    return pattern;
}

void setColor(cairo_t* cr, const Color& c, double alpha) {
    // The colour's alpha times the given alpha, clamped, becomes the source alpha; RGB passes
    // through unchanged.
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, std::clamp(c.alpha * alpha, 0.0, 1.0));
}

void rectPath(cairo_t* cr, const Rect& rect) {
    Rect r = rect.standardized();
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
}

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    Rect rect = r.standardized();
    // The radius is clamped to half the shorter side, and a non-finite radius becomes 0, which
    // draws a plain rectangle. E.g. a 40×10 rect with radius 8 uses 5, so its short ends become
    // semicircles.
    double rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                            std::min(rect.width(), rect.height()) / 2);
    if (rad <= 0) {
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // A new sub-path keeps the first arc from being joined to an earlier current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, const Rect& r) {
    Rect rect = r.standardized();
    if (rect.isEmpty())
        return;
    // The unit circle is scaled inside save and restore: the path keeps the ellipse shape, while
    // the line width and the transform afterwards are unchanged.
    cairo_save(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    cairo_scale(cr, rect.width() / 2, rect.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void polylinePath(cairo_t* cr, const std::vector<Point>& points, bool closed) {
    // cairo_line_to with no current point acts as a move, so the first point starts the path.
    for (const Point& p : points)
        cairo_line_to(cr, p.x, p.y);
    if (closed)
        cairo_close_path(cr);
}

// Luminance of each premultiplied pixel (the mask seen over black).
SurfacePtr luminanceOf(const Image& mask) {
    int w = mask.pixelWidth(), h = mask.pixelHeight();
    SurfacePtr lum(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    if (!ok(lum.get()))
        return nullptr;
    // Direct writes to the pixels need a flush before and mark_dirty after.
    cairo_surface_flush(lum.get());
    unsigned char* out = cairo_image_surface_get_data(lum.get());
    int outStride = cairo_image_surface_get_stride(lum.get());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = mask.nativeData() + std::size_t(y) * mask.nativeBytesPerRow();
        unsigned char* dst = out + std::size_t(y) * outStride;
        // The weights 77, 150 and 29 sum to 256, so white gives (256·255 + 128) >> 8 = 255.
        // Because the channels are premultiplied, a half-transparent white gives about half.
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = std::uint8_t((77u * src[kR] + 150u * src[kG] + 29u * src[kB] + 128) >> 8);
    }
    cairo_surface_mark_dirty(lum.get());
    return lum;
}

} // namespace

struct GraphicsContext::Impl {
    struct State {
        double alpha = 1;
        Color fill = Color::black();
        Color stroke = Color::black();
        SharedSurface mask; // device-space coverage from clipToMask, or none
        std::optional<Shadow> shadow;
        bool collapsed = false; // a singular transform: nothing drawn shows
    };

    SurfacePtr surface;
    CairoPtr cr;
    cairo_matrix_t base; // points -> pixels
    State state;
    // One entry per save(), pushed and popped together with Cairo's own stack.
    std::vector<State> saved;
    struct Layer {
        // The state to return to when the layer ends.
        State outer;
        // The size of saved when the layer began: restores stop there, and ending the layer
        // unwinds back to it.
        std::size_t savedDepth;
    };
    std::vector<Layer> layers;
};

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl, Size size, double scale)
    : impl_(std::move(impl)), size_(size), scale_(scale) {}
GraphicsContext::GraphicsContext(GraphicsContext&&) noexcept = default;
GraphicsContext& GraphicsContext::operator=(GraphicsContext&&) noexcept = default;
GraphicsContext::~GraphicsContext() = default;

// Returns nullopt for a scale that is not finite and positive, for a side under one pixel, for
// more pixels than ImageCodec allows, or for any Cairo failure.
std::optional<GraphicsContext> GraphicsContext::imageContext(Size size, bool opaque, double scale) {
    if (!std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    int pw = pixelsFor(size.width, scale), ph = pixelsFor(size.height, scale);
    if (pw <= 0 || ph <= 0 || std::int64_t(pw) * ph > ImageCodec::maxPixels)
        return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph));
    if (!ok(impl->surface.get()))
        return std::nullopt;
    impl->cr.reset(cairo_create(impl->surface.get()));
    if (cairo_status(impl->cr.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_t* cr = impl->cr.get();
    // Opaque contexts start black; otherwise the new surface starts transparent.
    if (opaque) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_scale(cr, scale, scale);
    // Kept as base so that transform() can report the user transform in points, without the pixel
    // scale.
    cairo_get_matrix(cr, &impl->base);
    return GraphicsContext(std::move(impl), size, scale);
}

std::optional<GraphicsContext> GraphicsContext::over(const Image& image) {
    if (image.isEmpty())
        return std::nullopt;
    auto context = imageContext(image.size(), false, image.scale());
    if (!context)
        return std::nullopt;
    // The picture, drawn oriented at its own size, becomes the starting content.
    context->drawImage(image, Rect({0, 0}, image.size()));
    return context;
}

int GraphicsContext::pixelWidth() const {
    return cairo_image_surface_get_width(impl_->surface.get());
}
int GraphicsContext::pixelHeight() const {
    return cairo_image_surface_get_height(impl_->surface.get());
}

void GraphicsContext::save() {
    cairo_save(impl_->cr.get());
    // Pushed in step with cairo_save, so restore brings both back together.
    impl_->saved.push_back(impl_->state);
}

void GraphicsContext::restore() {
    // A restore may not reach past the start of an open transparency layer.
    std::size_t floor = impl_->layers.empty() ? 0 : impl_->layers.back().savedDepth;
    // E.g. a layer opened while two saves are outstanding has floor 2, so restoring those two from
    // inside the layer is ignored.
    if (impl_->saved.size() <= floor)
        return;
    cairo_restore(impl_->cr.get());
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
}

void GraphicsContext::translate(double dx, double dy) {
    concat(AffineTransform::makeTranslation(dx, dy));
}
void GraphicsContext::scaleBy(double sx, double sy) {
    concat(AffineTransform::makeScale(sx, sy));
}
void GraphicsContext::rotate(double radians) {
    concat(AffineTransform::makeRotation(radians));
}

void GraphicsContext::concat(const AffineTransform& t) {
    double det = t.determinant();
    // A non-finite transform collapses the state instead of reaching Cairo. The flag lives in
    // State, so a later restore undoes it.
    if (!std::isfinite(det) || !std::isfinite(t.tx) || !std::isfinite(t.ty)) {
        impl_->state.collapsed = true;
        return;
    }
    // Cairo refuses singular matrices (and stays in error for good), yet a
    // view scaled to zero is common mid-animation: it simply shows nothing.
    if (det == 0 || std::abs(det) < 1e-12) {
        impl_->state.collapsed = true;
        return;
    }
    cairo_matrix_t m = toCairo(t);
    cairo_transform(impl_->cr.get(), &m);
}

AffineTransform GraphicsContext::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(impl_->cr.get(), &m);
    AffineTransform device = fromCairo(m);
    // Cairo's matrix maps user space to device pixels; composing with the inverse of base removes
    // the scale. E.g. at scale 2, translate(10, 0) gives a device tx of 20, reported as 10.
    return device.concatenating(fromCairo(impl_->base).inverted());
}

void GraphicsContext::setAlpha(double alpha) {
    // Non-finite alpha resets to 1; other values are clamped to 0 to 1.
    impl_->state.alpha = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0);
}
double GraphicsContext::alpha() const {
    return impl_->state.alpha;
}
void GraphicsContext::setFillColor(const Color& color) {
    impl_->state.fill = color;
}
void GraphicsContext::setStrokeColor(const Color& color) {
    impl_->state.stroke = color;
}
void GraphicsContext::setLineWidth(double width) {
    // Line width lives in Cairo's state, so cairo_save and cairo_restore cover it.
    if (std::isfinite(width) && width >= 0)
        cairo_set_line_width(impl_->cr.get(), width);
}

void GraphicsContext::beginTransparencyLayer() {
    // Inside the layer, alpha, shadow and mask start clear. They are applied once to the whole
    // layer when it ends.
    impl_->layers.push_back({impl_->state, impl_->saved.size()});
    cairo_push_group(impl_->cr.get());
    impl_->state.alpha = 1;
    impl_->state.shadow.reset();
    impl_->state.mask.reset();
}

void GraphicsContext::endTransparencyLayer() {
    if (impl_->layers.empty())
        return;
    Impl::Layer layer = impl_->layers.back();
    impl_->layers.pop_back();
    // Saves left open inside the layer are restored first, so Cairo's stack is back at the pushed
    // group before it is popped.
    while (impl_->saved.size() > layer.savedDepth)
        restore();
    PatternPtr group(cairo_pop_group(impl_->cr.get()));
    impl_->state = layer.outer;
    // The layer is composited with the outer state's alpha, shadow and mask.
    if (!impl_->state.collapsed)
        composite(group.get(), impl_->state.alpha);
}

void GraphicsContext::setShadow(std::optional<Shadow> shadow) {
    impl_->state.shadow = shadow;
}

void GraphicsContext::clip(const Rect& rect) {
    cairo_t* cr = impl_->cr.get();
    if (impl_->state.collapsed)
        return;
    cairo_new_path(cr);
    rectPath(cr, rect);
    cairo_clip(cr);
}

void GraphicsContext::clipRoundedRect(const Rect& rect, double radius) {
    cairo_t* cr = impl_->cr.get();
    if (impl_->state.collapsed)
        return;
    cairo_new_path(cr);
    roundedRectPath(cr, rect, radius);
    cairo_clip(cr);
}

void GraphicsContext::clipToMask(const Image& mask, const Rect& rect) {
    cairo_t* cr = impl_->cr.get();
    if (impl_->state.collapsed)
        return;
    SurfacePtr lum = mask.isEmpty() ? nullptr : luminanceOf(mask);
    if (!lum || rect.isEmpty()) {
        // Nothing lets light through: everything is cut away.
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    // Coverage is a device-pixel plane: the mask's luminance drawn into rect through the current
    // transform, and zero elsewhere.
    SharedSurface coverage =
        share(cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth(), pixelHeight()));
    if (!ok(coverage.get()))
        return;
    CairoPtr mc(cairo_create(coverage.get()));
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    cairo_set_matrix(mc.get(), &device);
    rectPath(mc.get(), rect);
    cairo_clip(mc.get());
    PatternPtr pattern = patternFor(lum.get(), placement(mask, rect, false));
    cairo_set_source(mc.get(), pattern.get());
    cairo_paint(mc.get());
    if (impl_->state.mask) {
        // Masks nest: the new coverage is the product of both.
        cairo_reset_clip(mc.get());
        // Identity matrix, because both planes are in device pixels and the old mask lines up at
        // 0, 0.
        cairo_identity_matrix(mc.get());
        cairo_set_operator(mc.get(), CAIRO_OPERATOR_IN);
        cairo_set_source_surface(mc.get(), impl_->state.mask.get(), 0, 0);
        cairo_paint(mc.get());
    }
    // The context is destroyed before the flush, so all its drawing has landed in the plane.
    mc.reset();
    cairo_surface_flush(coverage.get());
    // Unlike a Cairo clip, this mask is not undone by cairo_restore itself; it lives in State and
    // comes back with restore.
    impl_->state.mask = std::move(coverage);
}

void GraphicsContext::paint(const std::function<void()>& draw, bool groupAlpha) {
    cairo_t* cr = impl_->cr.get();
    const SharedSurface& mask = impl_->state.mask;
    const auto& shadow = impl_->state.shadow;
    // With groupAlpha false, draw applies the state alpha itself, as drawShape and drawImageWith
    // do. With true, the finished group is faded instead.
    double alpha = groupAlpha ? impl_->state.alpha : 1;
    bool casts = shadow && shadow->color.alpha > 0;
    if (impl_->state.collapsed)
        return;
    // With no mask, no visible shadow and full alpha, draw goes straight to the surface.
    if (!mask && !casts && alpha >= 1) {
        draw();
        return;
    }
    // Otherwise the drawing is captured as a group, so shadow, alpha and mask apply once to the
    // whole.
    cairo_push_group(cr);
    draw();
    PatternPtr group(cairo_pop_group(cr));
    composite(group.get(), alpha);
}

void GraphicsContext::composite(cairo_pattern_t* drawn, double alpha) {
    cairo_t* cr = impl_->cr.get();
    const SharedSurface& mask = impl_->state.mask;
    // The shadow is cast beneath the drawing first, from the same group, at the same alpha.
    if (impl_->state.shadow && impl_->state.shadow->color.alpha > 0)
        castShadow(drawn, alpha);
    PatternPtr group(cairo_pattern_reference(drawn));
    cairo_save(cr);
    // With a mask, the alpha is baked into a second group, since masking the surface takes no
    // alpha.
    if (alpha < 1 && mask) {
        cairo_push_group(cr);
        cairo_set_source(cr, group.get());
        cairo_paint_with_alpha(cr, alpha);
        group.reset(cairo_pop_group(cr));
    }
    cairo_set_source(cr, group.get());
    if (mask) {
        // The mask plane is in device pixels, placed at 0, 0.
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, mask.get(), 0, 0);
    } else {
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

void GraphicsContext::castShadow(cairo_pattern_t* group, double alpha) {
    cairo_t* cr = impl_->cr.get();
    const Shadow& shadow = *impl_->state.shadow;
    int w = pixelWidth(), h = pixelHeight();
    SurfacePtr plane(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    if (!ok(plane.get()))
        return;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double dx = shadow.offset.width, dy = shadow.offset.height;
    // The offset is a user-space distance, turned into device pixels without any translation.
    cairo_user_to_device_distance(cr, &dx, &dy);
    // The blur radius is scaled by the square root of the transform's area scale, then halved to
    // give sigma. E.g. blurRadius 8 at scale 2 gives sigma 8.
    double sigma = std::max(0.0, std::isfinite(shadow.blurRadius) ? shadow.blurRadius : 0.0) *
                   std::sqrt(std::abs(fromCairo(ctm).determinant())) / 2;
    {
        // The drawing's coverage, moved by the offset, in device pixels.
        CairoPtr pc(cairo_create(plane.get()));
        // The offset is applied in device space ahead of the current transform, so the group lands
        // where it was drawn, shifted by the offset.
        cairo_translate(pc.get(), dx, dy);
        cairo_transform(pc.get(), &ctm);
        cairo_set_source(pc.get(), group);
        cairo_paint(pc.get());
    }
    cairo_surface_flush(plane.get());
    unsigned char* data = cairo_image_surface_get_data(plane.get());
    int stride = cairo_image_surface_get_stride(plane.get());
    // Blur only around what was drawn.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + std::size_t(y) * stride;
        for (int x = 0; x < w; ++x)
            if (row[x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0)
        return;
    // The margin of three sigma plus one pixel covers the blur's reach, and the box is clamped to
    // the plane. E.g. sigma 2 gives a margin of 7.
    int margin = int(std::ceil(3 * sigma)) + 1;
    x0 = std::max(0, x0 - margin);
    y0 = std::max(0, y0 - margin);
    x1 = std::min(w - 1, x1 + margin);
    y1 = std::min(h - 1, y1 + margin);
    // The sub-rectangle keeps the plane's stride. Pixels beyond the box are zero, matching the
    // blur's zero outside.
    AlphaBlur::apply(data + std::size_t(y0) * stride + x0, x1 - x0 + 1, y1 - y0 + 1, stride, sigma);
    cairo_surface_mark_dirty(plane.get());
    // The shadow is masked too, so it appears only where the mask lets drawing through.
    if (impl_->state.mask) {
        CairoPtr pc(cairo_create(plane.get()));
        cairo_set_operator(pc.get(), CAIRO_OPERATOR_IN);
        cairo_set_source_surface(pc.get(), impl_->state.mask.get(), 0, 0);
        cairo_paint(pc.get());
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // The shadow colour's alpha times the group alpha, painted through the blurred plane as
    // coverage.
    setColor(cr, shadow.color, alpha);
    cairo_mask_surface(cr, plane.get(), 0, 0);
    cairo_restore(cr);
}

// Colour is set with the state alpha inside the drawing, so a lone fill or stroke needs no group
// just to fade.
void GraphicsContext::drawShape(const std::function<void(cairo_t*)>& addPath, Ink ink) {
    cairo_t* cr = impl_->cr.get();
    paint(
        [&] {
            cairo_new_path(cr);
            addPath(cr);
            if (ink == Ink::Fill) {
                setColor(cr, impl_->state.fill, impl_->state.alpha);
                cairo_fill(cr);
            } else {
                setColor(cr, impl_->state.stroke, impl_->state.alpha);
                cairo_stroke(cr);
            }
        },
        false);
}

void GraphicsContext::fillRect(const Rect& rect) {
    drawShape([&](cairo_t* cr) { rectPath(cr, rect); }, Ink::Fill);
}

void GraphicsContext::strokeRect(const Rect& rect) {
    drawShape([&](cairo_t* cr) { rectPath(cr, rect); }, Ink::Stroke);
}

void GraphicsContext::clearRect(const Rect& rect) {
    cairo_t* cr = impl_->cr.get();
    paint(
        [&] {
            // The operator is saved and restored around CLEAR, which erases rect to transparent.
            cairo_save(cr);
            cairo_new_path(cr);
            rectPath(cr, rect);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_restore(cr);
        },
        false);
}

void GraphicsContext::fillRoundedRect(const Rect& rect, double radius) {
    drawShape([&](cairo_t* cr) { roundedRectPath(cr, rect, radius); }, Ink::Fill);
}

void GraphicsContext::strokeRoundedRect(const Rect& rect, double radius) {
    drawShape([&](cairo_t* cr) { roundedRectPath(cr, rect, radius); }, Ink::Stroke);
}

void GraphicsContext::fillEllipse(const Rect& rect) {
    drawShape([&](cairo_t* cr) { ellipsePath(cr, rect); }, Ink::Fill);
}

void GraphicsContext::strokeEllipse(const Rect& rect) {
    drawShape([&](cairo_t* cr) { ellipsePath(cr, rect); }, Ink::Stroke);
}

void GraphicsContext::strokeLine(Point from, Point to) {
    strokePolyline({from, to}, false);
}

void GraphicsContext::fillPolygon(const std::vector<Point>& points) {
    // Fewer than three points enclose no area, so nothing is drawn.
    if (points.size() < 3)
        return;
    drawShape([&](cairo_t* cr) { polylinePath(cr, points, true); }, Ink::Fill);
}

void GraphicsContext::strokePolyline(const std::vector<Point>& points, bool closed) {
    // A polyline needs at least one segment.
    if (points.size() < 2)
        return;
    drawShape([&](cairo_t* cr) { polylinePath(cr, points, closed); }, Ink::Stroke);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    drawImageWith(image, rect, alpha, true);
}

void GraphicsContext::drawStoredBitmap(const Image& image, const Rect& rect, double alpha) {
    drawImageWith(image, rect, alpha, false);
}

void GraphicsContext::drawImageWith(const Image& image, const Rect& rect, double alpha,
                                    bool oriented) {
    // A zero-sized rect draws nothing. The combined sum catches any NaN or infinity in rect with a
    // single test.
    if (image.isEmpty() || rect.width() == 0 || rect.height() == 0 ||
        !std::isfinite(rect.width() * rect.height() + rect.x() + rect.y()))
        return;
    // Effective alpha is the call's alpha times the state alpha.
    double a = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0) * impl_->state.alpha;
    if (a <= 0)
        return;
    cairo_t* cr = impl_->cr.get();
    AffineTransform toUser = placement(image, rect, oriented);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    AffineTransform toDevice = toUser.concatenating(fromCairo(ctm));
    // Drawn smaller, the bitmap is first halved (box filter, cached with the
    // picture) until at most a mild reduction is left for the bilinear
    // filter: smooth like a wide filter at a fraction of its cost.
    auto halvings = [](double factor, int pixels) {
        // Finds the smallest k for which factor·2^k reaches 0.75, stopping before the side would
        // shrink to one pixel. E.g. factor 0.2 goes 0.4, then 0.8, so k is 2, leaving a 0.8
        // reduction for the bilinear filter.
        int k = 0;
        while (factor * std::ldexp(1.0, k) < 0.75 && (pixels >> k) > 1 && k < 30)
            ++k;
        return k;
    };
    // The scale along each bitmap axis is the length of that axis's mapped unit vector: (a, b) for
    // x and (c, d) for y.
    Image source = image.reduced(halvings(std::hypot(toDevice.a, toDevice.b), image.pixelWidth()),
                                 halvings(std::hypot(toDevice.c, toDevice.d), image.pixelHeight()));
    // The reduced bitmap is stretched back to the original pixel grid before toUser, so it lands
    // in the same place. E.g. 1000 pixels reduced to 250 scale by 4.
    AffineTransform sourceToUser =
        AffineTransform::makeScale(double(image.pixelWidth()) / source.pixelWidth(),
                                   double(image.pixelHeight()) / source.pixelHeight())
            .concatenating(toUser);
    SurfacePtr surface = surfaceOf(source);
    if (!ok(surface.get()))
        return;
    PatternPtr pattern = patternFor(surface.get(), sourceToUser, CAIRO_FILTER_BILINEAR);
    paint(
        [&] {
            cairo_save(cr);
            cairo_new_path(cr);
            rectPath(cr, rect);
            cairo_set_source(cr, pattern.get());
            // At full alpha, rect is filled directly. Otherwise the code clips to rect and paints
            // with alpha, since a fill takes no alpha.
            if (a >= 1) {
                cairo_fill(cr);
            } else {
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, a);
            }
            cairo_restore(cr);
        },
        false);
}

void GraphicsContext::drawText(std::string_view text, const Rect& rect, const TextStyle& style) {
    if (text.empty() || impl_->state.collapsed)
        return;
    cairo_t* cr = impl_->cr.get();
    auto pangoContext = PangoText::contextFor(cr);
    PangoText layout(pangoContext.get(), text, style, rect.width(), rect.height());
    Point origin = rect.origin;
    if (style.centerVertically)
        origin.y += (rect.height() - layout.size().height) / 2;
    bool hasStroke = style.stroke && style.stroke->width > 0;
    // Without a usable stroke, text always fills; with one, the stroke's fill flag decides.
    bool fills = !hasStroke || style.stroke->fill;

    auto drawGlyphs = [&] {
        cairo_t* target = cr;
        // Colours are set at alpha 1, because paint fades the whole group with the state alpha.
        auto source = [&](const Color& c) { setColor(target, c, 1); };
        cairo_new_path(target);
        if (!hasStroke) {
            source(style.color);
            layout.render(target, origin, false);
            return;
        }
        // The glyph outlines are added as a path; fill_preserve keeps that path for the stroke
        // that follows.
        layout.render(target, origin, true);
        if (fills) {
            source(style.color);
            cairo_fill_preserve(target);
        }
        source(style.stroke->color);
        cairo_set_line_width(target, style.stroke->width);
        // Round joins avoid spikes at sharp glyph corners on wide strokes.
        cairo_set_line_join(target, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(target);
    };

    // Text is drawn whole and then faded, so a stroke over its fill never
    // shows through at a lower alpha.
    auto savedShadow = impl_->state.shadow;
    // A style shadow replaces the state shadow for this call only, and the old one is put back
    // after painting.
    if (style.shadow)
        impl_->state.shadow = style.shadow;
    paint([&] { drawGlyphs(); }, true);
    impl_->state.shadow = savedShadow;
}

Image GraphicsContext::makeImage() const {
    cairo_surface_t* s = impl_->surface.get();
    // Flushed before the pixels are read directly.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Whole rows are copied, stride padding included, so the image keeps no tie to the surface's
    // buffer.
    std::vector<std::uint8_t> copy(data, data + std::size_t(stride) * h);
    return Image::fromNativePixels(w, h, stride, std::move(copy), scale_);
}

} // namespace lumora::gfx
