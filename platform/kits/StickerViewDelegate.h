#pragma once

namespace lumora::kits {

class StickerView;

// What a sticker view reports while the user works on it. Every call has an
// empty default, so a delegate answers only the ones it cares about.
class StickerViewDelegate {
public:
    virtual ~StickerViewDelegate() = default;
    virtual void stickerViewDidBeginMoving(StickerView&) {}
    virtual void stickerViewDidChangeMoving(StickerView&) {}
    virtual void stickerViewDidEndMoving(StickerView&) {}
    virtual void stickerViewDidBeginRotating(StickerView&) {}
    virtual void stickerViewDidChangeRotating(StickerView&) {}
    virtual void stickerViewDidEndRotating(StickerView&) {}
    // The view has already left its superview.
    virtual void stickerViewDidClose(StickerView&) {}
    // Also sent on the first tap of a double tap.
    virtual void stickerViewDidTap(StickerView&) {}
};

} // namespace lumora::kits
