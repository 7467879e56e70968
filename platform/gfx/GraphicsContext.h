#pragma once

#include "gfx/AffineTransform.h"
#include "gfx/Color.h"
#include "gfx/Image.h"
#include "gfx/Rect.h"
#include "gfx/Shadow.h"
#include "gfx/TextStyle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace lumora::gfx {

// A drawing surface in points over Cairo, top-left origin, y down, with
// antialiasing. The bitmap behind it is pixels = points x scale (truncated),
// premultiplied; makeImage() takes a picture of it at any time.
//
// Graphics state (transform, clip, mask, alpha, shadow, colours, line width) is
// saved and restored as a stack. Fills use the non-zero winding rule.
class GraphicsContext {
public:
    // nullopt when the size truncates to zero pixels on either axis, or the
    // scale is not a positive number. A non-opaque context starts fully
    // transparent, an opaque one black.
    static std::optional<GraphicsContext> imageContext(Size size, bool opaque, double scale);
    // A context showing the picture upright, for drawing on top of it; same
    // size in points and scale as the picture. nullopt for the empty picture.
    static std::optional<GraphicsContext> over(const Image& image);

    GraphicsContext(GraphicsContext&&) noexcept;
    GraphicsContext& operator=(GraphicsContext&&) noexcept;
    ~GraphicsContext();

    Size size() const { return size_; }
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;

    // State.
    void save();
    void restore(); // an unbalanced restore is ignored
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    // "t, then the current transform": later drawing maps through t first.
    // A singular or non-finite t (a view scaled to zero) makes the drawing
    // that follows show nothing until the next restore.
    void concat(const AffineTransform& t);
    // The transform from user space to points (the scale is not included).
    AffineTransform transform() const;
    void setAlpha(double alpha); // multiplies everything drawn, 0...1
    double alpha() const;
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    // Everything drawn after this casts the shadow, until restore or nullopt.
    void setShadow(std::optional<Shadow> shadow);

    // Drawing between these two is composited as one picture into the
    // context, with the alpha, shadow and mask in effect at begin (inside,
    // they start reset). An unbalanced end is ignored; saves left open
    // inside are closed by the end.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // Clipping intersects with the current clip until the next restore.
    void clip(const Rect& rect);
    void clipRoundedRect(const Rect& rect, double radius);
    // Uses the mask's luminance as coverage over rect: light passes, dark is
    // cut away, grey passes in part; everything outside rect is cut away.
    // The mask's stored bitmap is used (its orientation is not applied).
    void clipToMask(const Image& mask, const Rect& rect);

    // Shapes with the current colours and line width.
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void clearRect(const Rect& rect); // back to transparent, alpha and colour ignored
    void fillRoundedRect(const Rect& rect, double radius);
    void strokeRoundedRect(const Rect& rect, double radius);
    void fillEllipse(const Rect& rect);
    void strokeEllipse(const Rect& rect);
    void strokeLine(Point from, Point to);
    // A free path of straight segments, filled (non-zero) or stroked.
    void fillPolygon(const std::vector<Point>& points);
    void strokePolyline(const std::vector<Point>& points, bool closed);

    // Draws the upright picture stretched into rect, under the current
    // transform, clip and alpha, multiplied by alpha.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    // The same, from the stored bitmap without applying the orientation.
    void drawStoredBitmap(const Image& image, const Rect& rect, double alpha = 1);

    // Lays the text out in rect's width and draws it from rect's top (or
    // centred in it, see TextStyle). Lines that do not fit rect's height are
    // not drawn (the first line always is).
    void drawText(std::string_view text, const Rect& rect, const TextStyle& style);

    // A picture of everything drawn so far, at the context's scale (drawing
    // inside a transparency layer still open is not in it yet).
    Image makeImage() const;

private:
    struct Impl;
    explicit GraphicsContext(std::unique_ptr<Impl> impl, Size size, double scale);

    // Runs draw, routing it through a group when the mask, the shadow or
    // (for groupAlpha) the global alpha must apply to the result as a whole.
    void paint(const std::function<void()>& draw, bool groupAlpha);
    // Fills or strokes the path addPath lays down, in the current colour.
    enum class Ink { Fill, Stroke };
    void drawShape(const std::function<void(cairo_t*)>& addPath, Ink ink);
    void composite(cairo_pattern_t* group, double alpha);
    void castShadow(cairo_pattern_t* group, double alpha);
    void drawImageWith(const Image& image, const Rect& rect, double alpha, bool oriented);

    std::unique_ptr<Impl> impl_;
    Size size_;
    double scale_ = 1;
};

} // namespace lumora::gfx
