/*
 * The bounds origin serves as the content offset. A pan recogniser, allowed to begin only by
 * PanGate, drives handlePan. handlePan sets the offset to the offset at drag start minus the
 * translation, clamped between zero and maximumContentOffset. Each offset change runs
 * contentOffsetDidChange and then the delegate's scrollViewDidScroll.
 */
#include "ui/ScrollView.h"

#include "ui/PanGestureRecognizer.h"

#include <algorithm>

namespace lumora::ui {

ScrollView::ScrollView() : ScrollView(gfx::Rect{}) {}

ScrollView::ScrollView(const gfx::Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->setDelegate(&panGate_);
    // The recogniser is kept by this view and its target calls back into it through the captured
    // this.
    pan_->addTarget([this](GestureRecognizer&) { handlePan(); });
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(gfx::Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

gfx::Point ScrollView::maximumContentOffset() const {
    // Content 1000 tall in an 844-tall view gives a maximum y of 156. Content smaller than the
    // view gives 0.
    gfx::Size view = bounds().size;
    return {std::max(0.0, contentSize_.width - view.width),
            std::max(0.0, contentSize_.height - view.height)};
}

gfx::Point ScrollView::clamped(gfx::Point offset) const {
    gfx::Point max = maximumContentOffset();
    return {std::clamp(offset.x, 0.0, max.x), std::clamp(offset.y, 0.0, max.y)};
}

void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    // An unchanged offset returns early and sends no notifications.
    if (offset == contentOffset())
        return;
    gfx::Rect b = bounds();
    if (animated) {
        View::animate(animationDuration, 0, AnimationCurve::EaseInOut, [&] {
            setBounds({offset, b.size});
        });
    } else {
        setBounds({offset, b.size});
    }
    // The notifications run straight after the bounds are set, whether or not the change is
    // animated.
    contentOffsetDidChange();
    if (scrollDelegate_)
        scrollDelegate_->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated) {
    gfx::Rect r = rect.standardized();
    gfx::Rect visible = bounds();
    // Example: visible y 0 and height 844, with a rect spanning y 900 to 950. The rect's bottom
    // 950 lies past 844, so the offset becomes 950 - 844 = 106. A rect taller than the view, or
    // starting above it, aligns its top.
    auto axis = [](double min, double max, double visibleMin, double length) {
        if (max - min > length || min < visibleMin)
            return min;
        if (max > visibleMin + length)
            return max - length;
        return visibleMin;
    };
    gfx::Point target{axis(r.minX(), r.maxX(), visible.x(), visible.width()),
                      axis(r.minY(), r.maxY(), visible.y(), visible.height())};
    setContentOffset(clamped(target), animated);
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

bool ScrollView::PanGate::gestureRecognizerShouldBegin(GestureRecognizer&) {
    gfx::Point max = owner_.maximumContentOffset();
    return max.x > 0 || max.y > 0;
}

void ScrollView::handlePan() {
    using State = GestureRecognizer::State;
    switch (pan_->state()) {
    case State::Began:
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        if (scrollDelegate_)
            scrollDelegate_->scrollViewWillBeginDragging(*this);
        // Falling through applies the first move right away, so the content follows from the Began
        // callback.
        [[fallthrough]];
    case State::Changed: {
        gfx::Point t = pan_->translation(this);
        // Positive translation moves the content the other way: from offset 100, dragging down 30
        // gives offset 70.
        setContentOffset(clamped({dragStartOffset_.x - t.x, dragStartOffset_.y - t.y}));
        break;
    }
    case State::Ended:
    case State::Cancelled:
        // An end with no drag under way sends no end callback.
        if (dragging_) {
            dragging_ = false;
            if (scrollDelegate_)
                scrollDelegate_->scrollViewDidEndDragging(*this);
        }
        break;
    default:
        break;
    }
}

} // namespace lumora::ui
