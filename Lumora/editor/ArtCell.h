#pragma once

#include "ui/CollectionViewCell.h"

namespace lumora::ui {
class ImageView;
}

namespace lumora {

// A picture with a lock badge in its corner.
class ArtCell : public ui::CollectionViewCell {
public:
    ArtCell();
    explicit ArtCell(const gfx::Rect& frame);

    void layoutSubviews() override;

    // Outlets, owned by the content view.
    ui::ImageView* artImageView = nullptr;
    ui::ImageView* lockImage = nullptr;
};

} // namespace lumora
