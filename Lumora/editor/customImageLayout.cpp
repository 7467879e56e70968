/*
 * Sets up a vertical grid of square items with 5-point spacing and sizes the items from the
 * collection's width.
 */
#include "editor/customImageLayout.h"

#include "ui/CollectionView.h"

#include <algorithm>

namespace lumora {

customImageLayout::customImageLayout() {
    setMinimumInteritemSpacing(5);
    setMinimumLineSpacing(5);
    setScrollDirection(ui::ScrollDirection::Vertical);
}

gfx::Size customImageLayout::itemSize() const {
    const ui::CollectionView* collection = collectionView();
    if (!collection || numberOfColumns <= 0)
        return {};
    // A collection 320 wide with 3 columns gives (320 - 2) / 3 = 106 points a side.
    const double side = (collection->frame().size.width - (numberOfColumns - 1)) / numberOfColumns;
    return {std::max(0.0, side), std::max(0.0, side)};
}

} // namespace lumora
