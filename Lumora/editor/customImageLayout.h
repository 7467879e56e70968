#pragma once

#include "ui/FlowLayout.h"

namespace lumora {

// A vertical grid of square items, numberOfColumns across the collection.
// The item side comes from the collection's width alone; a size set on the
// layout is not used.
class customImageLayout : public ui::FlowLayout {
public:
    customImageLayout();

    // Side (w - (c - 1)) / c for a collection w points wide; no size without
    // a collection.
    gfx::Size itemSize() const override;

    double numberOfColumns = 3;
};

} // namespace lumora
