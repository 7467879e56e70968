#pragma once

#include "ui/CollectionViewCell.h"

#include <memory>

namespace lumora::ui {
class ImageView;
}

namespace lumora {

// A sticker of a sticker grid. Its picture view is held by the cell itself
// and only exists once someone gives it one.
class StickerCell : public ui::CollectionViewCell {
public:
    StickerCell();
    explicit StickerCell(const gfx::Rect& frame);

    std::shared_ptr<ui::ImageView> stickerImageView;
};

} // namespace lumora
