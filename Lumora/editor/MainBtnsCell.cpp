/*
 * Shapes a tool bar cell through BarCellLook, which builds the subviews, styles them and lays them
 * out. The constructor keeps the two outlets it returns, and configure and layoutSubviews hand
 * them back.
 */
#include "editor/MainBtnsCell.h"

#include "editor/BarCellLook.h"

namespace lumora {

// The default frame takes the size BarCellLook defines for a tool cell.
MainBtnsCell::MainBtnsCell() : MainBtnsCell(gfx::Rect{{0, 0}, BarCellLook::toolCell.size}) {}

MainBtnsCell::MainBtnsCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto outlets = BarCellLook::build(*contentView());
    btnImageView = outlets.imageView;
    btnTextLbl = outlets.label;
    setNeedsLayout();
}

void MainBtnsCell::configure(const std::string& title, const std::string& pictureName,
                             bool selected) {
    BarCellLook::apply(btnImageView, btnTextLbl, title, pictureName, selected);
}

void MainBtnsCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    BarCellLook::layOut(btnImageView, btnTextLbl, bounds().size, BarCellLook::toolCell.iconSide);
}

} // namespace lumora
