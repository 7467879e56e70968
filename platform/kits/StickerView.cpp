/*
 * A sticker that wraps a content view, with a border and corner handles for close, flip and
 * rotate. The sticker's frame is the content grown by half a handle on every side, so the handles'
 * centres fall on the content's corners. Its own pan, tap, pinch and rotation recognisers, and the
 * rotate handle's drag, all end in setRotationAndScale(). That method clamps the values and calls
 * applyTransform(), which scales the handles and border back so they keep their size on screen.
 * Changes are reported to the delegate as moving or rotating events.
 */
#include "kits/StickerView.h"

#include "kits/StickerHandleView.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace lumora::kits {

namespace {

// For example, with a handleSize of 30 the inset is 15, and content at (50, 50, 100, 80) gives the
// sticker the frame (35, 35, 130, 110).
constexpr double inset = StickerView::handleSize / 2;

std::size_t indexOf(StickerHandle handle) {
    return static_cast<std::size_t>(handle);
}

gfx::Rect grown(const gfx::Rect& rect, double by) {
    return {rect.x() - by, rect.y() - by, rect.width() + 2 * by, rect.height() + 2 * by};
}

double clampedScale(double scale) {
    // A non-finite scale resets to 1; any finite scale is raised to at least minimumScale.
    return std::isfinite(scale) ? std::max(scale, StickerView::minimumScale) : 1.0;
}

} // namespace

StickerView::StickerView(std::shared_ptr<ui::View> contentView)
    : ui::View(grown(contentView->frame(), inset)), contentView_(std::move(contentView)) {
    // The content area in the sticker's own coordinates, the inverse of the grow used for the
    // frame.
    const gfx::Rect area = grown(bounds(), -inset);
    borderView_ = std::make_shared<ui::View>(area);
    // The border ignores touches, so they reach the sticker and the content beneath it.
    borderView_->setUserInteractionEnabled(false);
    borderView_->setBorderColor(borderColor);
    borderView_->setBorderWidth(1);
    borderView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                     ui::AutoresizingFlexibleHeight);
    addSubview(borderView_);

    contentView_->setFrame(area);
    contentView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                      ui::AutoresizingFlexibleHeight);
    addSubview(contentView_);

    // Multiple touches must be on for the pinch and twist recognisers to see two fingers.
    setMultipleTouchEnabled(true);
    makeHandles();
    attachGestures();
    // Runs last, because it needs the border and the handles to exist already.
    refreshHandleVisibility();
}

StickerView::~StickerView() = default;

void StickerView::makeHandles() {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        // Each handle is made at the origin; layoutHandles() then moves it to its corner.
        handles_[i] = std::make_shared<StickerHandleView>(gfx::Rect{0, 0, handleSize, handleSize});
        addSubview(handles_[i]);
    }
    layoutHandles();

    auto closeTap = std::make_shared<ui::TapGestureRecognizer>();
    closeTap->addTarget([this](ui::GestureRecognizer&) { close(); });
    // The handles' recognisers get no delegate, so the simultaneity rule below never applies to
    // them.
    handles_[indexOf(StickerHandle::Close)]->addGestureRecognizer(closeTap);

    auto flipTap = std::make_shared<ui::TapGestureRecognizer>();
    flipTap->addTarget([this](ui::GestureRecognizer&) { flip(); });
    handles_[indexOf(StickerHandle::Flip)]->addGestureRecognizer(flipTap);

    auto rotateDrag = std::make_shared<ui::PanGestureRecognizer>();
    rotateDrag->addTarget([this](ui::GestureRecognizer& recognizer) {
        rotateHandleDragged(static_cast<ui::PanGestureRecognizer&>(recognizer));
    });
    handles_[indexOf(StickerHandle::Rotate)]->addGestureRecognizer(rotateDrag);
}

void StickerView::attachGestures() {
    movePan_ = std::make_shared<ui::PanGestureRecognizer>();
    movePan_->addTarget([this](ui::GestureRecognizer& recognizer) {
        moved(static_cast<ui::PanGestureRecognizer&>(recognizer));
    });
    selectTap_ = std::make_shared<ui::TapGestureRecognizer>();
    selectTap_->addTarget([this](ui::GestureRecognizer&) { tapped(); });
    pinch_ = std::make_shared<ui::PinchGestureRecognizer>();
    pinch_->addTarget([this](ui::GestureRecognizer& recognizer) {
        pinched(static_cast<ui::PinchGestureRecognizer&>(recognizer));
    });
    twist_ = std::make_shared<ui::RotationGestureRecognizer>();
    twist_->addTarget([this](ui::GestureRecognizer& recognizer) {
        twisted(static_cast<ui::RotationGestureRecognizer&>(recognizer));
    });
    for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
         {std::static_pointer_cast<ui::GestureRecognizer>(movePan_),
          std::static_pointer_cast<ui::GestureRecognizer>(selectTap_),
          std::static_pointer_cast<ui::GestureRecognizer>(pinch_),
          std::static_pointer_cast<ui::GestureRecognizer>(twist_)}) {
        // Making this the delegate lets shouldRecognizeSimultaneously() decide how the four
        // recognisers combine.
        recognizer->setDelegate(this);
        addGestureRecognizer(recognizer);
    }
}

// Corners of the content area: close top left, flip top right, rotate
// bottom right.
void StickerView::layoutHandles() {
    // Works from bounds rather than frame, so the sticker's rotation and scale do not move the
    // handles.
    const gfx::Rect area = grown(bounds(), -inset);
    handles_[indexOf(StickerHandle::Close)]->setCenter({area.minX(), area.minY()});
    handles_[indexOf(StickerHandle::Flip)]->setCenter({area.maxX(), area.minY()});
    handles_[indexOf(StickerHandle::Rotate)]->setCenter({area.maxX(), area.maxY()});
}

void StickerView::setImage(const gfx::Image& image, StickerHandle handle) {
    handles_[indexOf(handle)]->setImage(image);
}

const std::optional<gfx::Image>& StickerView::image(StickerHandle handle) const {
    return handles_[indexOf(handle)]->image();
}

StickerHandleView& StickerView::handleView(StickerHandle handle) const {
    return *handles_[indexOf(handle)];
}

void StickerView::setShowEditingHandles(bool show) {
    handlesShown_ = show;
    refreshHandleVisibility();
}

void StickerView::setHandleEnabled(StickerHandle handle, bool enabled) {
    handleEnabled_[indexOf(handle)] = enabled;
    refreshHandleVisibility();
}

bool StickerView::isHandleEnabled(StickerHandle handle) const {
    return handleEnabled_[indexOf(handle)];
}

void StickerView::refreshHandleVisibility() {
    borderView_->setHidden(!handlesShown_);
    // A handle shows only when the handles are shown and it is enabled; the border follows the
    // shown flag alone.
    for (std::size_t i = 0; i < handles_.size(); ++i)
        handles_[i]->setHidden(!(handlesShown_ && handleEnabled_[i]));
}

void StickerView::setRotationAndScale(double radians, double scale) {
    // A non-finite angle leaves the current rotation in place.
    rotation_ = std::isfinite(radians) ? radians : rotation_;
    scale_ = clampedScale(scale);
    applyTransform();
}

// The handles and the border are scaled back so that they keep their size
// on screen whatever size the sticker has.
void StickerView::applyTransform() {
    // Sticker scale 2 gives each handle scale 0.5 and a border width of 0.5, so both still come
    // out at one unit on screen.
    setTransform(gfx::AffineTransform::makeScale(scale_, scale_).rotatedBy(rotation_));
    for (const auto& handle : handles_)
        handle->setTransform(gfx::AffineTransform::makeScale(1 / scale_, 1 / scale_));
    borderView_->setBorderWidth(1 / scale_);
}

void StickerView::flip() {
    flipped_ = !flipped_;
    // The mirror is added to the content's current transform, so two flips restore it.
    contentView_->setTransform(contentView_->transform().scaledBy(-1, 1));
}

void StickerView::close() {
    // The delegate may drop its last reference to us.
    std::shared_ptr<ui::View> keepAlive = sharedView();
    removeFromSuperview();
    if (delegate_)
        delegate_->stickerViewDidClose(*this);
}

bool StickerView::pointInside(gfx::Point point) const {
    if (ui::View::pointInside(point))
        return true;
    // A shrunken sticker makes its handles larger relative to itself, so they can reach past its
    // bounds; this keeps those parts touchable. Hidden handles never count.
    return std::any_of(handles_.begin(), handles_.end(), [&](const auto& handle) {
        return !handle->isHidden() && handle->frame().contains(point);
    });
}

bool StickerView::isOwnGesture(const ui::GestureRecognizer& recognizer) const {
    // The select tap is left out on purpose, so a tap never combines with the other gestures.
    return &recognizer == movePan_.get() || &recognizer == pinch_.get() ||
           &recognizer == twist_.get();
}

// Moving, pinching and twisting go together, as fingers do.
bool StickerView::shouldRecognizeSimultaneously(ui::GestureRecognizer& first,
                                                ui::GestureRecognizer& second) {
    return isOwnGesture(first) && isOwnGesture(second);
}

void StickerView::moved(ui::PanGestureRecognizer& pan) {
    const auto state = pan.state();
    // Taking the translation and resetting it to zero makes each call move only by the step since
    // the previous one: a finger that moved (5, 3) moves the centre by (5, 3).
    const gfx::Point step = pan.translation(superview());
    pan.setTranslation({0, 0}, superview());
    setCenter({center().x + step.x, center().y + step.y});
    if (!delegate_)
        return;
    // Began and Changed map directly; any other state, cancelled or failed included, is reported
    // as the end of the move.
    if (state == ui::GestureRecognizer::State::Began)
        delegate_->stickerViewDidBeginMoving(*this);
    else if (state == ui::GestureRecognizer::State::Changed)
        delegate_->stickerViewDidChangeMoving(*this);
    else
        delegate_->stickerViewDidEndMoving(*this);
}

void StickerView::tapped() {
    showEditingHandles();
    if (delegate_)
        delegate_->stickerViewDidTap(*this);
}

// The sticker turns by the angle the finger sweeps around its centre and
// grows by how much farther from the centre the finger is than where it
// landed.
void StickerView::rotateHandleDragged(ui::PanGestureRecognizer& pan) {
    const auto state = pan.state();
    // Once the finger has lifted there is no location to follow.
    if (state != ui::GestureRecognizer::State::Began &&
        state != ui::GestureRecognizer::State::Changed) {
        reportRotating(state);
        return;
    }
    const gfx::Point finger = pan.location(superview());
    const gfx::Point offset{finger.x - center().x, finger.y - center().y};
    if (state == ui::GestureRecognizer::State::Began) {
        const gfx::Point travel = pan.translation(superview());
        // The offset minus the travel so far is where the finger first touched, measured from the
        // centre.
        const gfx::Point landed{offset.x - travel.x, offset.y - travel.y};
        dragStartAngle_ = std::atan2(landed.y, landed.x);
        dragStartDistance_ = std::hypot(landed.x, landed.y);
        dragStartRotation_ = rotation_;
        dragStartScale_ = scale_;
    }
    // A touch that lands exactly on the centre has no distance to divide by, so it changes
    // nothing.
    if (dragStartDistance_ > 0) {
        const double swept = std::atan2(offset.y, offset.x) - dragStartAngle_;
        // A finger that lands at (40, 0) and now sits at (0, 80) from the centre sweeps π/2 and
        // doubles the scale.
        const double ratio = std::hypot(offset.x, offset.y) / dragStartDistance_;
        setRotationAndScale(dragStartRotation_ + swept, dragStartScale_ * ratio);
    }
    reportRotating(state);
}

void StickerView::pinched(ui::PinchGestureRecognizer& pinch) {
    // The pinch's scale is applied and then reset to 1, so it compounds: a scale of 1.5 pinched by
    // 1.2 becomes 1.8.
    setRotationAndScale(rotation_, scale_ * pinch.scale());
    pinch.setScale(1);
    reportRotating(pinch.state());
}

void StickerView::twisted(ui::RotationGestureRecognizer& rotation) {
    // The recogniser's rotation is added and then reset to 0, so each call adds only the angle
    // since the last one.
    setRotationAndScale(rotation_ + rotation.rotation(), scale_);
    rotation.setRotation(0);
    reportRotating(rotation.state());
}

// Pinches, twists and rotate-handle drags all report through these rotating callbacks; any state
// past Changed counts as the end.
void StickerView::reportRotating(ui::GestureRecognizer::State state) {
    if (!delegate_)
        return;
    if (state == ui::GestureRecognizer::State::Began)
        delegate_->stickerViewDidBeginRotating(*this);
    else if (state == ui::GestureRecognizer::State::Changed)
        delegate_->stickerViewDidChangeRotating(*this);
    else
        delegate_->stickerViewDidEndRotating(*this);
}

} // namespace lumora::kits
