/*
 * Builds the view tree: each view owns its subviews through shared pointers and points back at its
 * superview with a raw pointer, and holds its geometry as center, bounds and transform, with the
 * frame derived from them. Setters that change what is shown report the property to ViewAnimator
 * before assigning it, then call markDirty, which asks the Window at the root to redraw. Layout
 * runs top-down through layoutIfNeeded, while a size change resizes subviews by their autoresizing
 * masks. Hit testing and conversion walk the superview chain through pointToSuperview and
 * pointFromSuperview.
 */
#include "ui/View.h"

#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/ViewAnimator.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace lumora::ui {

View::View() = default;

View::View(const gfx::Rect& frame) {
    setFrame(frame);
}

View::~View() {
    // Children can outlive this view through other owners, so their back-pointers and the
    // recognisers' view pointers are cleared instead of left dangling; ViewAnimator drops anything
    // kept for this view.
    for (auto& child : subviews_)
        child->superview_ = nullptr;
    for (auto& recognizer : recognizers_)
        recognizer->view_ = nullptr;
    ViewAnimator::forget(this);
}

// --- Geometry ---

gfx::Rect View::frame() const {
    gfx::Size size = bounds_.size;
    // With no transform the frame is the bounds size centred on center: center (50, 40) and size
    // 20×10 give {40, 35, 20, 10}. Otherwise it is the box around the transformed rect, taken
    // about the origin and then moved to center.
    if (transform_.isIdentity())
        return {center_.x - size.width / 2, center_.y - size.height / 2, size.width, size.height};
    gfx::Rect local{-size.width / 2, -size.height / 2, size.width, size.height};
    gfx::Rect box = local.applying(transform_);
    return box.offsetBy(center_.x, center_.y);
}

void View::setFrame(const gfx::Rect& frame) {
    gfx::Rect f = frame.standardized();
    gfx::Size oldSize = bounds_.size;
    // Only center and bounds size change; the bounds origin is kept, subviews are resized against
    // the old size, and markDirty runs even when nothing changed.
    if (!(center_ == f.center())) {
        recordForAnimation(AnimatedProperty::Center);
        center_ = f.center();
    }
    if (!(oldSize == f.size)) {
        recordForAnimation(AnimatedProperty::Bounds);
        bounds_.size = f.size;
        resizeSubviews(oldSize);
    }
    markDirty();
}

void View::setBounds(const gfx::Rect& bounds) {
    if (bounds_ == bounds)
        return;
    recordForAnimation(AnimatedProperty::Bounds);
    gfx::Size oldSize = bounds_.size;
    bounds_ = bounds;
    // A change of bounds origin alone only redraws; subviews are resized only when the size
    // changed.
    if (!(oldSize == bounds_.size))
        resizeSubviews(oldSize);
    markDirty();
}

void View::setCenter(gfx::Point center) {
    if (center_ == center)
        return;
    recordForAnimation(AnimatedProperty::Center);
    center_ = center;
    markDirty();
}

void View::setTransform(const gfx::AffineTransform& transform) {
    if (transform_ == transform)
        return;
    recordForAnimation(AnimatedProperty::Transform);
    transform_ = transform;
    markDirty();
}

// --- Look ---

void View::setAlpha(double alpha) {
    // Clamped before the equality check, so setting 1.4 on an opaque view changes nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha_ == alpha)
        return;
    recordForAnimation(AnimatedProperty::Alpha);
    alpha_ = alpha;
    markDirty();
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    markDirty();
}

void View::setBackgroundColor(std::optional<gfx::Color> color) {
    backgroundColor_ = color;
    markDirty();
}

void View::setClipsToBounds(bool clips) {
    look_.masksToBounds = clips;
    markDirty();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    markDirty();
}

void View::setLayerLook(const LayerLook& look) {
    look_ = look;
    markDirty();
}

void View::editLook(const std::function<void(LayerLook&)>& change) {
    change(look_);
    markDirty();
}

void View::setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
}

// --- Tree ---

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    // A null view, this view itself or one of its ancestors is refused; adding an ancestor would
    // make the tree a cycle.
    if (!view || view.get() == this || isDescendant(view.get()))
        return;
    // Read before any detach so notifyMovedToWindow can tell whether the window changed.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        // Re-adding moves it, as a plain reorder.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing first shifts later slots down: in [A, B, C], re-adding A at 3 erases it, index
        // becomes 2 and the result is [B, C, A].
        if (index > from)
            --index;
    } else if (view->superview_) {
        view->superview_->detachChild(view.get());
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    View* added = view.get();
    added->superview_ = this;
    // Hooks run in this order: the parent's didAddSubview, the child's didMoveToSuperview, then
    // window notices down the child's subtree, before both are marked for layout.
    didAddSubview(added);
    added->didMoveToSuperview();
    added->notifyMovedToWindow(oldWindow);
    added->setNeedsLayout();
    setNeedsLayout();
    markDirty();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    // A sibling not found leaves the iterator at the end, so the view is appended on top.
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    insertSubview(std::move(view), static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == sibling; });
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin());
    insertSubview(std::move(view), it == subviews_.end() ? index : index + 1);
}

void View::detachChild(View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == child; });
    if (it == subviews_.end())
        return;
    // The parent's willRemoveSubview runs while the child is still linked; the child's own hooks
    // are left to the caller.
    willRemoveSubview(child);
    child->superview_ = nullptr;
    subviews_.erase(it);
    markDirty();
}

void View::removeFromSuperview() {
    if (!superview_)
        return;
    // Keep ourselves alive until the hooks have run.
    auto self = sharedView();
    Window* oldWindow = window();
    // The window hears of the departure before the detach, while the view is still inside it.
    if (oldWindow)
        oldWindow->viewWillLeave(this);
    superview_->detachChild(this);
    didMoveToSuperview();
    notifyMovedToWindow(oldWindow);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    // The end of the list is the front, the one hitTest tries first; rotate keeps the others'
    // order.
    std::rotate(it, it + 1, subviews_.end());
    markDirty();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    std::rotate(subviews_.begin(), it, it + 1);
    markDirty();
}

bool View::isDescendant(const View* ofView) const {
    // Starts at this view, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_)
        if (v == ofView)
            return true;
    return false;
}

View* View::viewWithTag(int tag) {
    // Depth-first, this view before its subviews, returning the first match in subview order.
    if (tag_ == tag)
        return this;
    for (auto& child : subviews_)
        if (View* found = child->viewWithTag(tag))
            return found;
    return nullptr;
}

View* View::viewWithAccessibilityIdentifier(const std::string& identifier) {
    if (accessibilityIdentifier_ == identifier)
        return this;
    for (auto& child : subviews_)
        if (View* found = child->viewWithAccessibilityIdentifier(identifier))
            return found;
    return nullptr;
}

Window* View::window() const {
    // Null when the root of the tree is not a Window.
    const View* root = this;
    while (root->superview_)
        root = root->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

void View::notifyMovedToWindow(Window* oldWindow) {
    Window* now = window();
    // Nothing happens unless the window differs from the one before the move. A request saved by
    // deferFirstResponder is carried out as soon as a window appears. Children get the same old
    // window, since they share this view's new one.
    if (now == oldWindow)
        return;
    if (now && wantsFirstResponder_) {
        wantsFirstResponder_ = false;
        now->makeFirstResponder(this);
    }
    didMoveToWindow();
    for (auto& child : subviews_)
        child->notifyMovedToWindow(oldWindow);
}

bool View::deferFirstResponder() {
    wantsFirstResponder_ = true;
    return true;
}

// --- Layout ---

void View::setNeedsLayout() {
    needsLayout_ = true;
    markDirty();
}

void View::layoutIfNeeded() {
    // An ancestor waiting for layout may move us: lay out from the top.
    View* top = this;
    for (View* v = superview_; v; v = v->superview_)
        if (v->needsLayout_)
            top = v;
    // The topmost ancestor still marked for layout runs the pass, which reaches this view on the
    // way down.
    if (top != this) {
        top->layoutIfNeeded();
        return;
    }
    if (needsLayout_) {
        // Cleared before the work so a setNeedsLayout made during the pass stays set; constraints
        // apply before layoutSubviews, and the controller hears last.
        needsLayout_ = false;
        applyConstraints();
        layoutSubviews();
        if (viewController_)
            viewController_->viewDidLayoutSubviews();
    }
    // Copy: layout code may add or remove views.
    auto children = subviews_;
    // A child moved to another parent during layout is skipped.
    for (auto& child : children)
        if (child->superview_ == this)
            child->layoutIfNeeded();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    if (!constraint)
        return;
    constraint->holder_ = this;
    constraints_.push_back(std::move(constraint));
    setNeedsLayout();
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    // Only the matching constraint loses its holder; layout is requested even when none matched.
    std::erase_if(constraints_, [&](const auto& c) {
        if (c.get() != constraint)
            return false;
        c->holder_ = nullptr;
        return true;
    });
    setNeedsLayout();
}

void View::applyConstraints() {
    for (auto& constraint : constraints_)
        constraint->apply();
}

void View::sizeToFit() {
    // The frame's origin is kept and only its size becomes the fitted one.
    gfx::Size fitted = sizeThatFits(bounds_.size);
    gfx::Rect f = frame();
    setFrame({f.origin, fitted});
}

// Spreads a change of our size over the flexible margins and sizes of each
// subview, in proportion to their current lengths.
static void resizeAxis(bool flexLead, bool flexSize, bool flexTrail, double delta, double& origin,
                       double& length, double oldParent) {
    // Example: parent width 100 grows to 150 (delta 50), child at origin 20, length 60, trailing
    // margin 20, left margin and width flexible: total is 80, the margin gets 50×20/80 = 12.5 and
    // the width 50×60/80 = 37.5, so the trailing margin stays 20. The trailing margin is never set
    // directly; it takes what the other two leave.
    double lead = origin;
    double trail = oldParent - origin - length;
    double total = (flexLead ? lead : 0) + (flexSize ? length : 0) + (flexTrail ? trail : 0);
    int parts = int(flexLead) + int(flexSize) + int(flexTrail);
    if (parts == 0)
        return;
    auto share = [&](bool flex, double current) {
        if (!flex)
            return 0.0;
        // With every flexible length zero the change is split evenly: 50 over two parts gives 25
        // each.
        if (total <= 0)
            return delta / parts;
        return delta * current / total;
    };
    double dLead = share(flexLead, lead);
    double dSize = share(flexSize, length);
    origin += dLead;
    // A shrinking parent could drive the length negative; it stops at 0.
    length = std::max(0.0, length + dSize);
}

void View::resizeSubviews(gfx::Size oldSize) {
    setNeedsLayout();
    double dw = bounds_.size.width - oldSize.width;
    double dh = bounds_.size.height - oldSize.height;
    for (auto& child : subviews_) {
        std::uint32_t m = child->autoresizingMask_;
        if (m == AutoresizingNone)
            continue;
        gfx::Rect f = child->frame();
        // Frames are taken relative to the bounds origin so margins are measured from the old
        // edges, and moved back after resizing.
        double x = f.x() - bounds_.x(), y = f.y() - bounds_.y();
        double w = f.width(), h = f.height();
        resizeAxis(m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
                   m & AutoresizingFlexibleRightMargin, dw, x, w, oldSize.width);
        resizeAxis(m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight,
                   m & AutoresizingFlexibleBottomMargin, dh, y, h, oldSize.height);
        child->setFrame({x + bounds_.x(), y + bounds_.y(), w, h});
    }
}

// --- Drawing ---

void View::setNeedsDisplay() {
    markDirty();
}

void View::draw(gfx::GraphicsContext&, const gfx::Rect&) {}

void View::markDirty() {
    // Outside a window there is nothing to redraw, so this does nothing.
    if (Window* w = window())
        w->setNeedsRedraw();
}

// --- Hit testing and conversion ---

View* View::hitTest(gfx::Point point) {
    // A hidden view, one with interaction off, or one with alpha below 0.01 hides its whole
    // subtree from hits.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    // Checked before the subviews, so parts of subviews outside this view's bounds cannot be hit.
    if (!pointInside(point))
        return nullptr;
    // The frontmost subview is tried first, with the point converted into its coordinates.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* child = it->get();
        if (View* hit = child->hitTest(child->pointFromSuperview(point)))
            return hit;
    }
    return this;
}

bool View::pointInside(gfx::Point point) const {
    return bounds_.contains(point);
}

gfx::Point View::pointToSuperview(gfx::Point p) const {
    // The point is taken relative to the bounds middle, transformed, then placed at center: bounds
    // {0, 0, 100, 50} with center (200, 100) and no transform map (0, 0) to (150, 75).
    gfx::Point rel{p.x - bounds_.midX(), p.y - bounds_.midY()};
    gfx::Point t = transform_.apply(rel);
    return {t.x + center_.x, t.y + center_.y};
}

gfx::Point View::pointFromSuperview(gfx::Point p) const {
    gfx::Point rel{p.x - center_.x, p.y - center_.y};
    gfx::Point t = transform_.inverted().apply(rel);
    return {t.x + bounds_.midX(), t.y + bounds_.midY()};
}

gfx::Point View::convertPointTo(gfx::Point point, const View* other) const {
    // Up to the root, then down to `other` from its root. Views in separate
    // trees meet in their roots' shared coordinate space.
    for (const View* v = this; v->superview_; v = v->superview_)
        point = v->pointToSuperview(point);
    if (!other)
        return point;
    // Holds other and its ancestors below the root, applied root-first.
    std::vector<const View*> chain;
    for (const View* v = other; v->superview_; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->pointFromSuperview(point);
    return point;
}

gfx::Point View::convertPointFrom(gfx::Point point, const View* other) const {
    if (!other) {
        // No view means the point is in root coordinates; it is carried down from the root to this
        // view.
        std::vector<const View*> chain;
        for (const View* v = this; v->superview_; v = v->superview_)
            chain.push_back(v);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            point = (*it)->pointFromSuperview(point);
        return point;
    }
    return other->convertPointTo(point, this);
}

gfx::Rect View::convertRectTo(const gfx::Rect& rect, const View* other) const {
    // The result is the box around the four converted corners, so a rotation on the way gives a
    // larger box than the source rect.
    gfx::Rect r = rect.standardized();
    gfx::Point corners[4] = {
        convertPointTo({r.minX(), r.minY()}, other), convertPointTo({r.maxX(), r.minY()}, other),
        convertPointTo({r.minX(), r.maxY()}, other), convertPointTo({r.maxX(), r.maxY()}, other)};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

gfx::Rect View::convertRectFrom(const gfx::Rect& rect, const View* other) const {
    if (other)
        return other->convertRectTo(rect, this);
    gfx::Rect r = rect.standardized();
    gfx::Point corners[4] = {convertPointFrom({r.minX(), r.minY()}, nullptr),
                             convertPointFrom({r.maxX(), r.minY()}, nullptr),
                             convertPointFrom({r.minX(), r.maxY()}, nullptr),
                             convertPointFrom({r.maxX(), r.maxY()}, nullptr)};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// --- Gesture recognisers ---

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer)
        return;
    // A recogniser lives on one view at a time: attaching it here takes it off any other view, and
    // attaching it here twice does nothing.
    if (recognizer->view_ && recognizer->view_ != this)
        recognizer->view_->removeGestureRecognizer(recognizer.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end())
        return;
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end())
        return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

// --- Responder ---

Responder* View::nextResponder() const {
    // A controller, when set, comes before the superview in the responder chain.
    if (viewController_)
        return viewController_;
    return superview_;
}

// --- Animation state ---

void View::recordForAnimation(AnimatedProperty property) {
    ViewAnimator::willChange(*this, property);
}

gfx::Point View::presentationCenter() const {
    // Read from ViewAnimator's presented state, not from the stored center, bounds, transform and
    // alpha.
    return ViewAnimator::presented(*this).center;
}
gfx::Rect View::presentationBounds() const {
    return ViewAnimator::presented(*this).bounds;
}
gfx::AffineTransform View::presentationTransform() const {
    return ViewAnimator::presented(*this).transform;
}
double View::presentationAlpha() const {
    return ViewAnimator::presented(*this).alpha;
}
bool View::isAnimating() const {
    return ViewAnimator::isAnimating(*this);
}

void View::animate(double duration, double delay, AnimationCurve curve,
                   const std::function<void()>& block, std::function<void(bool)> completion) {
    ViewAnimator::animate(duration, delay, curve, block, std::move(completion));
}

void View::animate(double duration, const std::function<void()>& block,
                   std::function<void(bool)> completion) {
    // The short form runs with no delay and an ease-in-out curve.
    ViewAnimator::animate(duration, 0, AnimationCurve::EaseInOut, block, std::move(completion));
}

bool View::areAnimationsEnabled() {
    return ViewAnimator::enabled();
}
void View::setAnimationsEnabled(bool enabled) {
    ViewAnimator::setEnabled(enabled);
}
void View::performWithoutAnimation(const std::function<void()>& block) {
    ViewAnimator::withoutAnimation(block);
}

} // namespace lumora::ui
