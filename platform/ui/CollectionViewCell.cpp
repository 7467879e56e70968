/*
 * Builds a cell whose content view always fills it: both the autoresizing mask and layoutSubviews
 * keep contentView at the cell's bounds size.
 */
#include "ui/CollectionViewCell.h"

namespace lumora::ui {

CollectionViewCell::CollectionViewCell() : CollectionViewCell(gfx::Rect{}) {}

CollectionViewCell::CollectionViewCell(const gfx::Rect& frame) : View(frame) {
    contentView_ = std::make_shared<View>(gfx::Rect{{0, 0}, frame.size});
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setSelected(bool selected) {
    // Redraw is requested on every call, even when the value does not change.
    selected_ = selected;
    setNeedsDisplay();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void CollectionViewCell::layoutSubviews() {
    gfx::Rect b = bounds();
    contentView_->setFrame({{0, 0}, b.size});
}

} // namespace lumora::ui
