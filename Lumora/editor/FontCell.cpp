/*
 * Builds the font sample cell: two centred labels stacked in equal halves of the cell, the name on
 * top in 14-point system text and a second line below in 11-point. Selection only recolours the
 * name, and deselection also clears the cell's transform.
 */
#include "editor/FontCell.h"

#include "gfx/TextStyle.h"
#include "ui/Label.h"

#include <memory>

namespace lumora {

FontCell::FontCell() : FontCell(gfx::Rect{{0, 0}, {80, 60}}) {}

FontCell::FontCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::system(14));
    name->setTextAlignment(gfx::TextAlignment::Center);
    name->setTextColor(nameColor());
    auto opposite = std::make_shared<ui::Label>();
    opposite->setFont(gfx::Font::system(11));
    opposite->setTextAlignment(gfx::TextAlignment::Center);
    // The raw outlets are taken before the labels move into the content view, which then holds the
    // only owning references.
    fontLblName = name.get();
    oppositeLbl = opposite.get();
    contentView()->addSubview(std::move(name));
    contentView()->addSubview(std::move(opposite));
    setNeedsLayout();
}

void FontCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    if (isSelected()) {
        if (fontLblName)
            fontLblName->setTextColor(selectedNameColor());
        return;
    }
    // A selected cell keeps whatever transform it has; only deselection resets it to identity.
    setTransform(gfx::AffineTransform::identity());
    if (fontLblName)
        fontLblName->setTextColor(nameColor());
}

void FontCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Size size = bounds().size;
    // A 60-point cell gives the name 0 to 30 and the second label 30 to 60; the lower frame's
    // height is derived from what is left.
    const double half = size.height / 2;
    if (fontLblName)
        fontLblName->setFrame({{0, 0}, {size.width, half}});
    if (oppositeLbl)
        oppositeLbl->setFrame({{0, half}, {size.width, size.height - half}});
}

} // namespace lumora
