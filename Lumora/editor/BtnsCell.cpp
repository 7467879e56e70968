/*
 * A collection cell with an icon above a centred system-font title, built in code and sized like
 * the tool-bar cell by default. The constructor makes and keeps the outlets, and each layout pass
 * places them through BarCellLook::layOut. Unlike BarCellLook::build, it does not make the title
 * shrink to fit.
 */
#include "editor/BtnsCell.h"

#include "editor/BarCellLook.h"
#include "gfx/TextStyle.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

namespace lumora {

// Sized and laid out like the tool bar's cell.
BtnsCell::BtnsCell() : BtnsCell(gfx::Rect{{0, 0}, BarCellLook::toolCell.size}) {}

BtnsCell::BtnsCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFit);
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::system(11));
    label->setTextAlignment(gfx::TextAlignment::Center);
    btnImageView = image.get();
    btnTextLbl = label.get();
    contentView()->addSubview(std::move(image));
    contentView()->addSubview(std::move(label));
    // Marks the cell for layout so the outlets get frames before the cell first shows.
    setNeedsLayout();
}

void BtnsCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // Always uses the tool cell's 36-point icon side, whatever size the cell is given.
    BarCellLook::layOut(btnImageView, btnTextLbl, bounds().size, BarCellLook::toolCell.iconSide);
}

} // namespace lumora
