/*
 * Lets the handle's image fit its square and take touches for its recognisers.
 */
#include "kits/StickerHandleView.h"

namespace lumora::kits {

StickerHandleView::StickerHandleView(const gfx::Rect& frame) : ui::ImageView(frame) {
    setContentMode(ui::ContentMode::AspectFit);
    setUserInteractionEnabled(true);
}

} // namespace lumora::kits
