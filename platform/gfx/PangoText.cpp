/*
 * Lays out, measures and draws text with Pango over cairo. The constructor builds a PangoLayout
 * from a TextStyle, applying width, wrap, alignment and ellipsizing. It then walks the lines once
 * to count how many fit the line and height limits and to measure them. render and inkExtents walk
 * the same layout later but stop after that count, so they agree with size_. Measuring and drawing
 * contexts come from FontRegistry's font map and share one configuration, so a measured layout
 * draws at the same size. shiftX_ carries clip-mode alignment, where the layout has no width to
 * align within.
 */
#include "gfx/PangoText.h"

#include "gfx/FontRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lumora::gfx {
namespace {

// Frees the Pango line iterator on every exit from the line-walking loops.
struct IterDeleter {
    void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};
using IterPtr = std::unique_ptr<PangoLayoutIter, IterDeleter>;

// Maps a width percentage to a Pango stretch step; for example 100 gives NORMAL and 120 gives
// EXPANDED.
PangoStretch stretchFor(int widthPercent) {
    if (widthPercent <= 56)
        return PANGO_STRETCH_ULTRA_CONDENSED;
    if (widthPercent <= 68)
        return PANGO_STRETCH_EXTRA_CONDENSED;
    if (widthPercent <= 81)
        return PANGO_STRETCH_CONDENSED;
    if (widthPercent <= 93)
        return PANGO_STRETCH_SEMI_CONDENSED;
    if (widthPercent <= 106)
        return PANGO_STRETCH_NORMAL;
    if (widthPercent <= 118)
        return PANGO_STRETCH_SEMI_EXPANDED;
    if (widthPercent <= 137)
        return PANGO_STRETCH_EXPANDED;
    if (widthPercent <= 175)
        return PANGO_STRETCH_EXTRA_EXPANDED;
    return PANGO_STRETCH_ULTRA_EXPANDED;
}

} // namespace

// The weight is clamped to 100...1000 before the cast to PangoWeight. The size is absolute and
// scaled by PANGO_SCALE, so a 12-point font is 12 * 1024 Pango units.
std::unique_ptr<PangoFontDescription, PangoText::DescriptionDeleter>
PangoText::descriptionFor(const Font& font) {
    std::unique_ptr<PangoFontDescription, DescriptionDeleter> d(pango_font_description_new());
    const FontFace& face = font.face();
    pango_font_description_set_family(d.get(), face.family.c_str());
    pango_font_description_set_weight(d.get(), PangoWeight(std::clamp(face.weight, 100, 1000)));
    pango_font_description_set_style(d.get(), face.slant == FontSlant::Italic ? PANGO_STYLE_ITALIC
                                              : face.slant == FontSlant::Oblique
                                                  ? PANGO_STYLE_OBLIQUE
                                                  : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(d.get(), stretchFor(face.widthPercent));
    // Points are our user-space units, so the size is absolute in them.
    pango_font_description_set_absolute_size(d.get(), font.pointSize() * PANGO_SCALE);
    return d;
}

namespace {

struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct GFreeDeleter {
    void operator()(char* p) const { g_free(p); }
};

// Both measuringContext and contextFor run this, so measured and drawn layouts use the same
// antialiasing, hinting and metrics.
void configure(PangoContext* context) {
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted metrics keep a layout the same at every scale and transform.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options.get());
    // Unrounded glyph positions keep fractional advances, so a line measures the same under any
    // scale.
    pango_context_set_round_glyph_positions(context, FALSE);
}

// Outside text may hold broken UTF-8; Pango wants it whole.
std::string validUtf8(std::string_view text) {
    // g_utf8_make_valid returns a new allocation that must be released with g_free, which the
    // owner here does after the copy.
    std::unique_ptr<char, GFreeDeleter> fixed(g_utf8_make_valid(text.data(), gssize(text.size())));
    return std::string(fixed.get());
}

} // namespace

// Each thread gets one context, created on its first call and kept for the thread's lifetime, so
// no context is shared across threads. It has no cairo target, so its metrics come from the font
// map and the options set in configure.
PangoContext* PangoText::measuringContext() {
    thread_local GObjectPtr<PangoContext> context([] {
        PangoContext* created = pango_font_map_create_context(FontRegistry::fontMap());
        configure(created);
        return created;
    }());
    return context.get();
}

// A fresh context for each call, updated from cr's current target and transform; the caller owns
// it.
GObjectPtr<PangoContext> PangoText::contextFor(cairo_t* cr) {
    GObjectPtr<PangoContext> context(pango_font_map_create_context(FontRegistry::fontMap()));
    configure(context.get());
    pango_cairo_update_context(cr, context.get());
    return context;
}

PangoText::PangoText(PangoContext* context, std::string_view text, const TextStyle& style,
                     double width, double maxHeight)
    : layout_(pango_layout_new(context)) {
    // For empty text the layout is left bare and all measuring is skipped; empty_ makes render and
    // inkExtents return at once.
    empty_ = text.empty();
    if (empty_)
        return;
    PangoLayout* layout = layout_.get();
    std::string utf8 = validUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    pango_layout_set_font_description(layout, descriptionFor(style.font).get());
    // An infinite, NaN, zero or negative width means no wrapping width.
    bool bounded = std::isfinite(width) && width > 0;
    bool clipMode = style.lineBreak == LineBreakMode::Clip;
    bool truncating = style.lineBreak == LineBreakMode::TruncateHead ||
                      style.lineBreak == LineBreakMode::TruncateTail ||
                      style.lineBreak == LineBreakMode::TruncateMiddle;
    // Clip mode never sets a width, so lines do not wrap to it. The 1e6 cap keeps the Pango-unit
    // int in range, since 1e6 * 1024 is about 1.02e9.
    if (bounded && !clipMode)
        pango_layout_set_width(layout, int(std::lround(std::min(width, 1e6) * PANGO_SCALE)));
    pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                             : PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right
                                           ? PANGO_ALIGN_RIGHT
                                           : PANGO_ALIGN_LEFT);
    // Ellipsizing is set only when there is a width and either a line limit or a height limit. The
    // height in Pango units is capped at 1e9 so that it fits an int.
    if (truncating && bounded && (style.numberOfLines > 0 || maxHeight > 0)) {
        pango_layout_set_ellipsize(
            layout, style.lineBreak == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                    : style.lineBreak == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                       : PANGO_ELLIPSIZE_END);
        // Pango takes either a line count (negative) or a height in its units.
        if (style.numberOfLines > 0)
            pango_layout_set_height(layout, -style.numberOfLines);
        else
            pango_layout_set_height(layout, int(std::min(maxHeight * PANGO_SCALE, 1e9)));
    }

    // Counts the lines that fit within numberOfLines and maxHeight. For example, with maxHeight 30
    // and line bottoms at 14, 28 and 42, two lines are shown and the height is 28. The 0.01 slack
    // keeps a line that ends just past the limit through rounding. The width is that of the widest
    // shown line.
    int total = pango_layout_get_line_count(layout);
    int limit = style.numberOfLines > 0 ? std::min(style.numberOfLines, total) : total;
    double maxWidth = 0, bottom = 0;
    int shown = 0;
    IterPtr iter(pango_layout_get_iter(layout));
    do {
        if (shown >= limit)
            break;
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter.get(), &y0, &y1);
        double lineBottom = double(y1) / PANGO_SCALE;
        // Always show the first line, as a label does when its box is too short.
        if (maxHeight > 0 && shown > 0 && lineBottom > maxHeight + 0.01)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
        maxWidth = std::max(maxWidth, double(logical.width) / PANGO_SCALE);
        bottom = lineBottom;
        ++shown;
    } while (pango_layout_iter_next_line(iter.get()));
    shownLines_ = shown;
    size_ = {maxWidth, bottom};
    // Without a layout width Pango cannot align, so the widest line is aligned within width by
    // hand. With width 100, maxWidth 60 and Center, the shift is 20. When the text is wider than
    // width, free is negative and the text moves left.
    if (clipMode && bounded) {
        double free = width - maxWidth;
        shiftX_ = style.alignment == TextAlignment::Center  ? free / 2
                  : style.alignment == TextAlignment::Right ? free
                                                            : 0;
    }
}

// Draws line by line at each line's baseline, so lines after shownLines_ are never drawn. With
// asPath, the glyph outlines are added to cr's current path instead of being painted.
void PangoText::render(cairo_t* cr, Point origin, bool asPath) const {
    if (empty_)
        return;
    IterPtr iter(pango_layout_get_iter(layout_.get()));
    int index = 0;
    do {
        if (index++ >= shownLines_)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
        double baseline = double(pango_layout_iter_get_baseline(iter.get())) / PANGO_SCALE;
        // Line extents include the alignment offset; the line's own glyphs
        // start at its logical x.
        cairo_move_to(cr, origin.x + shiftX_ + double(logical.x) / PANGO_SCALE,
                      origin.y + baseline);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
        if (asPath)
            pango_cairo_layout_line_path(cr, line);
        else
            pango_cairo_show_layout_line(cr, line);
    } while (pango_layout_iter_next_line(iter.get()));
}

// The union of the shown lines' ink rectangles, in layout coordinates plus shiftX_. It can reach
// beyond size_, for example where glyphs overhang their logical box. Empty text gives a default
// Rect.
Rect PangoText::inkExtents() const {
    if (empty_)
        return {};
    Rect box;
    bool first = true;
    IterPtr iter(pango_layout_get_iter(layout_.get()));
    int index = 0;
    do {
        if (index++ >= shownLines_)
            break;
        PangoRectangle ink;
        pango_layout_iter_get_line_extents(iter.get(), &ink, nullptr);
        Rect r{shiftX_ + double(ink.x) / PANGO_SCALE, double(ink.y) / PANGO_SCALE,
               double(ink.width) / PANGO_SCALE, double(ink.height) / PANGO_SCALE};
        box = first ? r : box.unionWith(r);
        first = false;
    } while (pango_layout_iter_next_line(iter.get()));
    return box;
}

} // namespace lumora::gfx
