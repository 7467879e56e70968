#pragma once

#include "ui/ImageView.h"

namespace lumora::kits {

// A corner handle of a sticker view. Touches that start on it belong to its
// own recogniser: the sticker's move, tap and two-finger gestures stay out.
class StickerHandleView : public ui::ImageView {
public:
    explicit StickerHandleView(const gfx::Rect& frame);

    bool gestureRecognizerShouldBegin(const ui::GestureRecognizer&) const override { return false; }
};

} // namespace lumora::kits
