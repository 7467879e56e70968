#pragma once

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

#include <memory>

namespace lumora::ui {

class PanGestureRecognizer;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&) {}
};

// A view whose subviews lie on a larger content area, of which the bounds
// show the part at `contentOffset` (the bounds' origin). A pan drags the
// content; the offset always stays within the content. It draws no
// scroll indicators.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const gfx::Rect& frame);
    ~ScrollView() override;

    gfx::Size contentSize() const { return contentSize_; }
    void setContentSize(gfx::Size size);
    gfx::Point contentOffset() const { return bounds().origin; }
    // Not clamped: code may place the content anywhere; dragging and
    // scrollRectToVisible keep it within the content.
    void setContentOffset(gfx::Point offset, bool animated = false);
    // The largest offset on each axis (zero when the content fits).
    gfx::Point maximumContentOffset() const;

    // Scrolls as little as needed to show `rect` (content coordinates), as
    // far as the content allows. A rect larger than the view shows its
    // top-left part.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }

    ScrollViewDelegate* scrollDelegate() const { return scrollDelegate_; }
    void setScrollDelegate(ScrollViewDelegate* delegate) { scrollDelegate_ = delegate; }

    PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }
    bool isDragging() const { return dragging_; }

    static constexpr double animationDuration = 0.3;

protected:
    // Runs after every change of the offset; lists refresh their cells here.
    virtual void contentOffsetDidChange() {}

private:
    // Lets the drag begin only when there is somewhere to scroll to.
    class PanGate : public GestureRecognizerDelegate {
    public:
        explicit PanGate(ScrollView& owner) : owner_(owner) {}
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override;

    private:
        ScrollView& owner_;
    };

    void handlePan();
    gfx::Point clamped(gfx::Point offset) const;

    gfx::Size contentSize_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool dragging_ = false;
    gfx::Point dragStartOffset_;
    ScrollViewDelegate* scrollDelegate_ = nullptr;
    PanGate panGate_{*this};
    std::shared_ptr<PanGestureRecognizer> pan_;
};

} // namespace lumora::ui
