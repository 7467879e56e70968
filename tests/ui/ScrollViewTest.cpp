/*
 * Tests a horizontal ScrollView strip in a window: 390 points wide, with content 42 × 88 = 3696
 * points wide and 1 point high. Its offset is kept within 0...3306 (3696 - 390). The tests cover
 * scrollRectToVisible centring and minimal scrolling, drag scrolling and its limits, subviews that
 * move with the offset yet still take taps, and content too narrow to scroll. The delegate counts
 * scroll callbacks.
 */
#include "ui/ScrollView.h"

#include "UiTestSupport.h"
#include "ui/Control.h"

#include <memory>

namespace ui = lumora::ui;
using lumora::gfx::Point;
using lumora::gfx::Rect;

namespace {

class CountingDelegate : public ui::ScrollViewDelegate {
public:
    int scrolls = 0;
    // The first test expects exactly one callback for each of its three centring calls.
    void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
};

} // namespace

class ScrollViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        // A sticker strip: 42 buttons 78 wide with gaps of 10, content 1 high.
        strip = std::make_shared<ui::ScrollView>(Rect{0, 600, 390, 80});
        strip->setContentSize({42 * 88, 1});
        strip->setScrollDelegate(&delegate);
        window->addSubview(strip);
    }
    // The strip's centring scroll for a button at x of width w.
    void center(double x, double w) {
        double W = strip->frame().width();
        // Asks for a strip-wide rect positioned so the button sits in the middle: its start is x -
        // (195 - 39) = x - 156.
        strip->scrollRectToVisible({x - (W / 2 - w / 2), 0, W, strip->frame().height()}, true);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ScrollView> strip;
    CountingDelegate delegate;
};

TEST_F(ScrollViewTest, ScrollRectToVisibleCentersAsFarAsTheContentAllows) {
    center(5 + 20 * 88, 78);
    // Button 20 starts at 1765, so the offset becomes 1609.
    EXPECT_EQ(strip->contentOffset(), (Point{5 + 20 * 88 - 156, 0}));
    center(5 + 41 * 88, 78); // the last button: the strip stops at its end
    // Button 41 would need 3457, so the offset is held at the 3306 limit.
    EXPECT_EQ(strip->contentOffset(), (Point{42 * 88 - 390, 0}));
    center(5, 78); // the first: it cannot go before the start
    // The first button would need -151, so the offset is held at 0.
    EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
    // The offsets above are read right after each animated call, with no settle.
    EXPECT_EQ(delegate.scrolls, 3);
}

TEST_F(ScrollViewTest, ScrollsOnlyAsFarAsNeededForASmallRect) {
    // The rect spans 500...550, right of the visible 0...390, so the strip scrolls just enough to
    // bring its right edge to the view's edge: 550 - 390 = 160.
    strip->scrollRectToVisible({500, 0, 50, 20}, false);
    EXPECT_EQ(strip->contentOffset(), (Point{160, 0}));
    // 400...450 is already inside the visible 160...550, so the offset stays.
    strip->scrollRectToVisible({400, 0, 50, 20}, false); // already in view
    EXPECT_EQ(strip->contentOffset(), (Point{160, 0}));
}

TEST_F(ScrollViewTest, DragScrollsTheContentWithinItsLimits) {
    // The finger moves 200 points left in total; the 20-point vertical move changes nothing
    // because the 1-point-high content fits.
    window->touchDown(1, {300, 640});
    window->touchMove(1, {250, 640});
    window->touchMove(1, {100, 660});
    window->touchUp(1, {100, 660});
    EXPECT_EQ(strip->contentOffset(), (Point{200, 0}));
    window->touchDown(1, {100, 640});
    // A 280-point drag to the right would reach -80, so the offset stops at 0.
    window->touchMove(1, {380, 640});
    window->touchUp(1, {380, 640});
    EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, SubviewsMoveWithTheOffsetAndStillTakeTaps) {
    // Button 10 starts at content x 885.
    auto button = std::make_shared<ui::Control>(Rect{5 + 10 * 88, 1, 78, 78});
    int taps = 0;
    button->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    strip->addSubview(button);
    strip->setContentOffset({800, 0});
    Point shown = button->convertPointTo({0, 0}, nullptr);
    // Content x 885 minus the 800 offset is 85 in the window, and y 1 plus the strip's 600 gives
    // 601.
    EXPECT_EQ(shown, (Point{85, 601}));
    // Window x 100 falls within the button's shown span of 85...163.
    window->touchDown(1, {100, 620});
    window->touchUp(1, {100, 620});
    EXPECT_EQ(taps, 1);
    // A drag that starts on the button scrolls and does not tap it.
    window->touchDown(1, {100, 620});
    // The 40-point move to the left turns the touch into a scroll, adding 40 to the offset.
    window->touchMove(1, {60, 620});
    window->touchUp(1, {60, 620});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(strip->contentOffset(), (Point{840, 0}));
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScroll) {
    // Content 300 wide is narrower than the 390-wide strip, so the largest allowed offset is 0.
    strip->setContentSize({300, 1});
    window->touchDown(1, {300, 640});
    window->touchMove(1, {100, 640});
    window->touchUp(1, {100, 640});
    EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
}
