/*
 * Tests how a control turns window touches into its tracking hooks and how it sends control events
 * to registered targets. The Thumbs subclass logs each hook it receives into steps. It also moves
 * its thumb by the horizontal travel between touches, so a test can check both the hook order and
 * where the touches left the thumb. The ControlTracking fixture places a Thumbs at (100, 100) in a
 * window and counts ValueChanged deliveries, and the tests give their touches in window
 * coordinates.
 */
#include "ui/Control.h"

#include "UiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace ui = lumora::ui;
using lumora::gfx::Point;
using lumora::gfx::Rect;

namespace {

// A control shaped like a two-thumb range: tracking starts only on a thumb,
// every move sends value-changed, the end sends nothing.
class Thumbs : public ui::Control {
public:
    using ui::Control::Control;
    // Hook names in the order they were called; "begin-miss" marks a begin that was refused.
    std::vector<std::string> steps;
    // Last touch position in the control's own coordinates, so each continue adds only the step
    // since the previous touch.
    Point previous;
    // Left edge of the 20x40 thumb; beginTracking hit-tests against it, and continueTracking
    // shifts it.
    double lower = 0;

    bool beginTracking(const ui::Touch& touch, const ui::Event&) override {
        previous = touch.location(this);
        bool onThumb = Rect{lower, 0, 20, 40}.contains(previous);
        steps.push_back(onThumb ? "begin" : "begin-miss");
        // Returning false refuses the touch; RefusedBeginStopsTheHooks expects no continue or end
        // after it.
        return onThumb;
    }
    bool continueTracking(const ui::Touch& touch, const ui::Event&) override {
        Point p = touch.location(this);
        lower += p.x - previous.x;
        previous = p;
        steps.push_back("continue");
        sendActions(ui::ControlEvent::ValueChanged);
        return true;
    }
    void endTracking(const ui::Touch*, const ui::Event&) override { steps.push_back("end"); }
    void cancelTracking(const ui::Event&) override { steps.push_back("cancel"); }
};

} // namespace

class ControlTracking : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        control = std::make_shared<Thumbs>(Rect{100, 100, 200, 40});
        control->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) { ++changes; });
        window->addSubview(control);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Thumbs> control;
    int changes = 0;
};

TEST_F(ControlTracking, HooksFollowTheTouchInTheControlsCoordinates) {
    window->touchDown(1, {110, 120});
    window->touchMove(1, {130, 120});
    window->touchMove(1, {150, 125});
    window->touchUp(1, {150, 125});
    EXPECT_EQ(control->steps, (std::vector<std::string>{"begin", "continue", "continue", "end"}));
    // Window (110, 120) is (10, 20) inside the control, which is on the thumb at 0. The moves to
    // local x 30 and then x 50 add 20 each, so lower ends at 40 and ValueChanged fires twice.
    EXPECT_DOUBLE_EQ(control->lower, 40);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(control->isTracking());
}

TEST_F(ControlTracking, RefusedBeginStopsTheHooks) {
    // Local (150, 20) lies outside the thumb's 0..20 span, so beginTracking refuses.
    window->touchDown(1, {250, 120});
    window->touchMove(1, {260, 120});
    window->touchUp(1, {260, 120});
    EXPECT_EQ(control->steps, std::vector<std::string>{"begin-miss"});
    EXPECT_EQ(changes, 0);
}

TEST_F(ControlTracking, CancelledTouchCancelsTracking) {
    int cancels = 0;
    control->addTarget(ui::ControlEvent::TouchCancel, [&](ui::Control&) { ++cancels; });
    window->touchDown(1, {110, 120});
    window->touchCancel(1);
    EXPECT_EQ(control->steps, (std::vector<std::string>{"begin", "cancel"}));
    EXPECT_EQ(cancels, 1);
    // The control is expected not to stay highlighted once the touch is cancelled.
    EXPECT_FALSE(control->isHighlighted());
}

TEST_F(ControlTracking, EveryActionForAnEventRunsInOrder) {
    std::vector<int> order;
    control->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { order.push_back(1); });
    control->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { order.push_back(2); });
    control->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(control->targetCount(ui::ControlEvent::TouchUpInside), 2u);
    control->removeTargets(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(control->targetCount(ui::ControlEvent::TouchUpInside), 0u);
}

TEST(ControlState, CombinesTheFlags) {
    ui::Control control;
    EXPECT_EQ(control.state(), ui::ControlStateNormal);
    control.setSelected(true);
    control.setHighlighted(true);
    EXPECT_EQ(control.state(), ui::ControlStateSelected | ui::ControlStateHighlighted);
    control.setEnabled(false);
    // Checked with & because the selected and highlighted bits may still be set alongside the
    // disabled bit.
    EXPECT_TRUE(control.state() & ui::ControlStateDisabled);
}
