#pragma once

#include "gfx/GObjectPtr.h"
#include "gfx/Rect.h"
#include "gfx/TextStyle.h"

#include <memory>
#include <pango/pangocairo.h>
#include <string_view>

namespace lumora::gfx {

// One laid-out text over Pango, shared by measuring and drawing so the two
// always agree. Only the lines that the style and the box allow are "shown".
class PangoText {
public:
    // maxHeight > 0 limits the shown lines to those that fit that height.
    PangoText(PangoContext* context, std::string_view text, const TextStyle& style, double width,
              double maxHeight = 0);

    bool isEmpty() const { return empty_; }
    int lineCount() const { return shownLines_; }
    // Widest shown line by the shown lines' height.
    Size size() const { return size_; }
    // Draws the shown lines with cr's source, the layout's top-left corner
    // at origin; asPath adds their outlines to cr's path instead.
    void render(cairo_t* cr, Point origin, bool asPath) const;
    // The ink box of the shown lines, relative to the layout's corner.
    Rect inkExtents() const;

    // A context for measuring on the calling thread (identity transform).
    static PangoContext* measuringContext();
    struct DescriptionDeleter {
        void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
    };
    // The description that selects exactly the font's face at its size.
    static std::unique_ptr<PangoFontDescription, DescriptionDeleter>
    descriptionFor(const Font& font);
    // A fresh context that renders through cr's transform.
    static GObjectPtr<PangoContext> contextFor(cairo_t* cr);

private:
    GObjectPtr<PangoLayout> layout_;
    bool empty_ = true;
    int shownLines_ = 0;
    Size size_;
    double shiftX_ = 0; // moves the whole layout inside the box for Clip mode
};

} // namespace lumora::gfx
