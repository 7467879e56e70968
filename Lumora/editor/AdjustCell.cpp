#include "editor/AdjustCell.h"

#include "editor/BarCellLook.h"

namespace lumora {

namespace {
constexpr gfx::Size prototypeSize{70, 100};
constexpr double iconSide = 50;
} // namespace

AdjustCell::AdjustCell() : AdjustCell(gfx::Rect{{0, 0}, prototypeSize}) {}

AdjustCell::AdjustCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto outlets = BarCellLook::build(*contentView());
    adjustImageView = outlets.imageView;
    adjustLblName = outlets.label;
    setNeedsLayout();
}

void AdjustCell::configure(const std::string& name, const std::string& pictureName, bool selected) {
    BarCellLook::apply(adjustImageView, adjustLblName, name, pictureName, selected);
}

void AdjustCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    BarCellLook::layOut(adjustImageView, adjustLblName, bounds().size, iconSide);
}

} // namespace lumora
