/*
 * Builds a cell whose picture fills it, cropped at its edges, with a lock badge fitted into a
 * square near the top-right corner; layoutSubviews re-places both views on every layout pass.
 */
#include "editor/ArtCell.h"

#include "ui/ImageView.h"

#include <algorithm>
#include <memory>

namespace lumora {

ArtCell::ArtCell() : ArtCell(gfx::Rect{{0, 0}, {80, 80}}) {}

ArtCell::ArtCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto art = std::make_shared<ui::ImageView>();
    art->setContentMode(ui::ContentMode::AspectFill);
    art->setClipsToBounds(true);
    auto lock = std::make_shared<ui::ImageView>();
    lock->setContentMode(ui::ContentMode::AspectFit);
    artImageView = art.get();
    lockImage = lock.get();
    contentView()->addSubview(std::move(art));
    contentView()->addSubview(std::move(lock));
    setNeedsLayout();
}

void ArtCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Size size = bounds().size;
    // The badge is a third of the cell's shorter side, at most 20 points, and sits 4 points in
    // from the top and right: an 80 by 80 cell gets a 20-point badge at x 56, y 4.
    const double badge = std::min(20.0, std::min(size.width, size.height) / 3);
    if (artImageView)
        artImageView->setFrame({{0, 0}, size});
    if (lockImage)
        lockImage->setFrame({{size.width - badge - 4, 4}, {badge, badge}});
}

} // namespace lumora
