#pragma once

#include "ui/CollectionViewCell.h"

namespace lumora::ui {
class ImageView;
}

namespace lumora {

// A double-exposure picture filling the cell.
class DExpoCell : public ui::CollectionViewCell {
public:
    DExpoCell();
    explicit DExpoCell(const gfx::Rect& frame);

    void layoutSubviews() override;

    // Outlet, owned by the content view.
    ui::ImageView* dExpoImageView = nullptr;
};

} // namespace lumora
