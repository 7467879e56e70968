#pragma once

#include "gfx/Rect.h"
#include "ui/EdgeInsets.h"

#include <optional>
#include <vector>

namespace lumora::ui {

class CollectionView;

enum class ScrollDirection { Vertical, Horizontal };

// Lays one section of items out in lines: rows that fill the width when the
// collection scrolls vertically, columns that fill the height when it scrolls
// horizontally. Full lines are justified (the spare room goes between the
// items); the last line keeps the minimum spacing. Items are centred across
// their line.
class FlowLayout {
public:
    virtual ~FlowLayout() = default;

    // The collection this layout serves (null before it is given to one), for
    // layouts that size their items from it.
    CollectionView* collectionView() const { return collectionView_; }

    ScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(ScrollDirection d) { scrollDirection_ = d; }

    // Defaults for a collection whose delegate answers none of the sizing calls.
    // A layout with a computed item size overrides itemSize().
    virtual gfx::Size itemSize() const { return itemSize_; }
    void setItemSize(gfx::Size s) { itemSize_ = s; }
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double v) { minimumLineSpacing_ = v; }
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double v) { minimumInteritemSpacing_ = v; }
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets i) { sectionInset_ = i; }

    // What the collection gathered from its delegate (or from the defaults above).
    struct Section {
        std::vector<gfx::Size> itemSizes;
        double lineSpacing = 10;
        double interitemSpacing = 10;
        EdgeInsets insets;
    };

    // Computes every item's frame, in content coordinates, for a collection
    // whose bounds have the given size.
    void prepare(const Section& section, gfx::Size viewSize);

    const std::vector<gfx::Rect>& frames() const { return frames_; }
    gfx::Size contentSize() const { return contentSize_; }
    std::optional<int> itemAt(gfx::Point contentPoint) const;

private:
    friend class CollectionView;

    CollectionView* collectionView_ = nullptr;
    ScrollDirection scrollDirection_ = ScrollDirection::Vertical;
    gfx::Size itemSize_{50, 50};
    double minimumLineSpacing_ = 10;
    double minimumInteritemSpacing_ = 10;
    EdgeInsets sectionInset_;

    std::vector<gfx::Rect> frames_;
    gfx::Size contentSize_;
};

} // namespace lumora::ui
