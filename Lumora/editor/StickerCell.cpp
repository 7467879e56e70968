/*
 * Constructs the sticker cell, 60 by 60 by default, with no picture view of its own.
 */
#include "editor/StickerCell.h"

#include "ui/ImageView.h"

namespace lumora {

StickerCell::StickerCell() : StickerCell(gfx::Rect{{0, 0}, {60, 60}}) {}

StickerCell::StickerCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {}

} // namespace lumora
