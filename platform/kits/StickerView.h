#pragma once

#include "gfx/Image.h"
#include "kits/StickerViewDelegate.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"

#include <array>
#include <memory>

namespace lumora::ui {
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class TapGestureRecognizer;
} // namespace lumora::ui

namespace lumora::kits {

class StickerHandleView;

// The corner handles, by the positions callers give them.
enum class StickerHandle { Close = 0, Rotate = 1, Flip = 2 };

// A movable view around a content view (a picture, a label...). The user
// drags it to move it, turns and sizes it with the rotate handle or two
// fingers, mirrors its content with the flip handle and takes it away with
// the close handle. A tap selects it: the handles and a border show while
// it is selected. Rotation and size live in the view's transform, so the
// content keeps its own frame and a render of the view shows it as placed.
class StickerView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    // Side of a handle; the handles sit centred on the content's corners.
    static constexpr double handleSize = 30;
    // Below this the view could vanish under the fingers (and at 0 its
    // transform could not be inverted for hit testing).
    static constexpr double minimumScale = 0.1;
    static constexpr gfx::Color borderColor{1, 1, 1, 1};

    // The view takes the content's place: its frame is the content's frame
    // grown by half a handle on every side, the content centred inside.
    explicit StickerView(std::shared_ptr<ui::View> contentView);
    ~StickerView() override;

    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }

    StickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(StickerViewDelegate* delegate) { delegate_ = delegate; }

    // The picture of the handle at a position.
    void setImage(const gfx::Image& image, StickerHandle handle);
    const std::optional<gfx::Image>& image(StickerHandle handle) const;

    // The editing handles and the border; hidden at first.
    void showEditingHandles() { setShowEditingHandles(true); }
    void hideEditingHandles() { setShowEditingHandles(false); }
    void setShowEditingHandles(bool show);
    bool editingHandlesShown() const { return handlesShown_; }

    // A disabled handle is never shown and does nothing.
    void setHandleEnabled(StickerHandle handle, bool enabled);
    bool isHandleEnabled(StickerHandle handle) const;
    void setCloseEnabled(bool enabled) { setHandleEnabled(StickerHandle::Close, enabled); }
    void setRotateEnabled(bool enabled) { setHandleEnabled(StickerHandle::Rotate, enabled); }
    void setFlipEnabled(bool enabled) { setHandleEnabled(StickerHandle::Flip, enabled); }

    // The turn (radians, clockwise on screen) and size factor the user gave.
    double rotation() const { return rotation_; }
    double scale() const { return scale_; }
    void setRotationAndScale(double radians, double scale);
    bool isFlipped() const { return flipped_; }

    // What the handles do, callable directly too.
    void flip();
    void close();

    StickerHandleView& handleView(StickerHandle handle) const;

    bool pointInside(gfx::Point point) const override;
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer& first,
                                       ui::GestureRecognizer& second) override;

private:
    void makeHandles();
    void attachGestures();
    void layoutHandles();
    void refreshHandleVisibility();
    void applyTransform();

    void moved(ui::PanGestureRecognizer& pan);
    void tapped();
    void rotateHandleDragged(ui::PanGestureRecognizer& pan);
    void pinched(ui::PinchGestureRecognizer& pinch);
    void twisted(ui::RotationGestureRecognizer& rotation);
    void reportRotating(ui::GestureRecognizer::State state);
    bool isOwnGesture(const ui::GestureRecognizer& recognizer) const;

    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> borderView_;
    std::array<std::shared_ptr<StickerHandleView>, 3> handles_;
    std::array<bool, 3> handleEnabled_{true, true, true};
    std::shared_ptr<ui::PanGestureRecognizer> movePan_;
    std::shared_ptr<ui::TapGestureRecognizer> selectTap_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    std::shared_ptr<ui::RotationGestureRecognizer> twist_;
    StickerViewDelegate* delegate_ = nullptr;
    bool handlesShown_ = false;
    bool flipped_ = false;
    double rotation_ = 0;
    double scale_ = 1;

    // Where a rotate-handle drag started, against the centre.
    double dragStartAngle_ = 0;
    double dragStartDistance_ = 0;
    double dragStartRotation_ = 0;
    double dragStartScale_ = 1;
};

} // namespace lumora::kits
