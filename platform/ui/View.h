#pragma once

#include "gfx/AffineTransform.h"
#include "gfx/Color.h"
#include "gfx/Rect.h"
#include "ui/ContentMode.h"
#include "ui/LayerLook.h"
#include "ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::gfx {
class GraphicsContext;
}

namespace lumora::ui {

class GestureRecognizer;
class LayoutConstraint;
class ViewController;
class Window;
enum class AnimatedProperty;

// Which margins and sizes follow a superview's bounds when they change.
enum AutoresizingMask : std::uint32_t {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// A node of the retained view tree. Views are always held by shared_ptr
// (make them with std::make_shared); a superview owns its subviews, a view
// knows its superview by plain pointer.
//
// Geometry: `center` is in the superview's coordinates, `bounds` in the
// view's own, and `transform` applies about the centre. `frame` is derived
// from them (the bounding box when a transform is set).
class View : public Responder {
public:
    View();
    explicit View(const gfx::Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::shared_ptr<View> sharedView() {
        return std::static_pointer_cast<View>(shared_from_this());
    }

    // Geometry.
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const { return bounds_; }
    void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point center);
    gfx::AffineTransform transform() const { return transform_; }
    void setTransform(const gfx::AffineTransform& transform);

    // Look.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::optional<gfx::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<gfx::Color> color);
    bool clipsToBounds() const { return look_.masksToBounds; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // The layer side: corner radius, border, shadow, masks-to-bounds (the
    // same flag as clipsToBounds). Change it through setLayerLook or look().
    const LayerLook& layerLook() const { return look_; }
    void setLayerLook(const LayerLook& look);
    // Edits the look in place and redraws: view.editLook([](auto& l){...}).
    void editLook(const std::function<void(LayerLook&)>& change);
    void setCornerRadius(double radius) {
        editLook([&](LayerLook& l) { l.cornerRadius = radius; });
    }
    void setBorderWidth(double width) {
        editLook([&](LayerLook& l) { l.borderWidth = width; });
    }
    void setBorderColor(gfx::Color color) {
        editLook([&](LayerLook& l) { l.borderColor = color; });
    }
    void setShadowColor(gfx::Color color) {
        editLook([&](LayerLook& l) { l.shadowColor = color; });
    }
    void setShadowOffset(gfx::Size offset) {
        editLook([&](LayerLook& l) { l.shadowOffset = offset; });
    }
    void setShadowOpacity(double opacity) {
        editLook([&](LayerLook& l) { l.shadowOpacity = opacity; });
    }
    void setShadowRadius(double radius) {
        editLook([&](LayerLook& l) { l.shadowRadius = radius; });
    }
    void setMasksToBounds(bool masks) { setClipsToBounds(masks); }

    // Behaviour flags.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    std::uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier);

    // Tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendant(const View* ofView) const;
    // The view itself when its tag matches, else the first match depth first.
    View* viewWithTag(int tag);
    // Same rule, by accessibility identifier.
    View* viewWithAccessibilityIdentifier(const std::string& identifier);
    Window* window() const;
    // The controller whose root view this is, if any.
    ViewController* viewController() const { return viewController_; }

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Constraints held by this view, relating it, its subviews and itself;
    // applied before layoutSubviews.
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void removeConstraint(const LayoutConstraint* constraint);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const {
        return constraints_;
    }
    virtual gfx::Size sizeThatFits(gfx::Size size) const {
        return bounds_.size.isEmpty() ? size : bounds_.size;
    }
    void sizeToFit();

    // Drawing.
    void setNeedsDisplay();
    // Draws the view's own content in its bounds' coordinates, after the
    // background and before the subviews. `dirty` is the area to redraw.
    virtual void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty);

    // Hit testing and conversion.
    // The deepest visible, interactive view containing `point` (in this
    // view's coordinates), or null.
    virtual View* hitTest(gfx::Point point);
    virtual bool pointInside(gfx::Point point) const;
    // `other` null means window (root) coordinates.
    gfx::Point convertPointTo(gfx::Point point, const View* other) const;
    gfx::Point convertPointFrom(gfx::Point point, const View* other) const;
    gfx::Rect convertRectTo(const gfx::Rect& rect, const View* other) const;
    gfx::Rect convertRectFrom(const gfx::Rect& rect, const View* other) const;
    // Maps a point of this view to its superview's coordinates and back.
    gfx::Point pointToSuperview(gfx::Point point) const;
    gfx::Point pointFromSuperview(gfx::Point point) const;

    // Gesture recognisers attached to this view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }
    // Asked before a recogniser of an ancestor begins a gesture whose
    // touches started on this view (or inside it); false makes it fail, so
    // the touches stay with this view. Recognisers of the view itself are
    // not asked about.
    virtual bool gestureRecognizerShouldBegin(const GestureRecognizer&) const { return true; }

    // Animations: the block's changes to frame, center, bounds, alpha and
    // transform take effect at once (reading them gives the new values) and
    // are shown moving from the old values over `duration` seconds after
    // `delay`, on the main run loop. `completion(finished)` runs at the end.
    static void animate(double duration, double delay, AnimationCurve curve,
                        const std::function<void()>& block,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, const std::function<void()>& block,
                        std::function<void(bool)> completion = {});
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Runs `block` with no animation even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& block);

    // What the screen shows now: the model value or, during an animation,
    // the interpolated one.
    gfx::Point presentationCenter() const;
    gfx::Rect presentationBounds() const;
    gfx::AffineTransform presentationTransform() const;
    double presentationAlpha() const;
    bool isAnimating() const;

    // Responder.
    Responder* nextResponder() const override;
    Window* responderWindow() const override { return window(); }

protected:
    bool deferFirstResponder() override;
    void cancelDeferredFirstResponder() override { wantsFirstResponder_ = false; }

    // Tree hooks for subclasses.
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    friend class ViewController;
    friend class Window;
    friend class ViewAnimator;

    void detachChild(View* child);
    void notifyMovedToWindow(Window* oldWindow);
    void resizeSubviews(gfx::Size oldSize);
    void applyConstraints();
    void markDirty();
    void recordForAnimation(AnimatedProperty property);

    gfx::Rect bounds_;
    gfx::Point center_;
    gfx::AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<gfx::Color> backgroundColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    LayerLook look_;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    std::uint32_t autoresizingMask_ = AutoresizingNone;
    bool translatesMask_ = true;
    std::string accessibilityIdentifier_;
    bool needsLayout_ = true;
    bool wantsFirstResponder_ = false;

    View* superview_ = nullptr;
    ViewController* viewController_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

} // namespace lumora::ui
