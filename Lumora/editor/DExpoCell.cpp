/*
 * A collection cell showing one picture, built in code and 80×80 by default. The constructor makes
 * the image view and keeps its outlet, and each layout pass stretches it over the whole cell,
 * cropping the picture to fill.
 */
#include "editor/DExpoCell.h"

#include "ui/ImageView.h"

#include <memory>

namespace lumora {

DExpoCell::DExpoCell() : DExpoCell(gfx::Rect{{0, 0}, {80, 80}}) {}

DExpoCell::DExpoCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFill);
    // Aspect fill overflows the frame, so clipping keeps the picture inside the cell.
    image->setClipsToBounds(true);
    dExpoImageView = image.get();
    contentView()->addSubview(std::move(image));
    setNeedsLayout();
}

void DExpoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (dExpoImageView)
        dExpoImageView->setFrame({{0, 0}, bounds().size});
}

} // namespace lumora
