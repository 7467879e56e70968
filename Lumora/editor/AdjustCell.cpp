/*
 * Builds the adjustment cell's icon and label through the shared bar look, draws them with that
 * look's selected or plain style, and lays them out with the adjustment cell's icon size.
 */
#include "editor/AdjustCell.h"

#include "editor/BarCellLook.h"

namespace lumora {

// The default frame takes its size from the bar look's adjustment cell.
AdjustCell::AdjustCell() : AdjustCell(gfx::Rect{{0, 0}, BarCellLook::adjustCell.size}) {}

AdjustCell::AdjustCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto outlets = BarCellLook::build(*contentView());
    adjustImageView = outlets.imageView;
    adjustLblName = outlets.label;
    // Layout is requested so the outlets get placed before the first display.
    setNeedsLayout();
}

void AdjustCell::configure(const std::string& name, const std::string& pictureName, bool selected) {
    BarCellLook::apply(adjustImageView, adjustLblName, name, pictureName, selected);
}

void AdjustCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // The icon side is taken from the adjustment cell's settings, not from the current bounds.
    BarCellLook::layOut(adjustImageView, adjustLblName, bounds().size,
                        BarCellLook::adjustCell.iconSide);
}

} // namespace lumora
