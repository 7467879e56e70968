/*
 * Tests how touches are split between a Slider and gesture recognisers on the canvas view that
 * holds it, driven through a HeadlessHost and a UiTestDriver. Pan, pinch and rotation recognisers
 * share the Together delegate, so they may be recognised at the same time. Each recogniser's
 * target appends its current state to heard, keyed by the recogniser's address. The tests expect a
 * one-finger drag on the thumb to go to the slider alone, while drags elsewhere, two-finger
 * gestures and wheel gestures still reach the canvas. A last test checks a scroll view holding a
 * button and a slider.
 */
#include "UiTestSupport.h"
#include "host/HeadlessHost.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"

#include <map>
#include <memory>
#include <vector>

using namespace lumora;
using gfx::Point;
using State = ui::GestureRecognizer::State;

namespace {

// The editor lets its canvas gestures run together.
class Together : public ui::GestureRecognizerDelegate {
public:
    // Returns true for every pair, so any of the three recognisers can run alongside the others.
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }
};

} // namespace

// A canvas with pan, pinch and rotation recognisers holding a slider, as
// the editor's canvas holds a player view with its scrubber.
class SliderGestureTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        host = std::make_unique<host::HeadlessHost>();
        // The driver is built on the host; TearDown resets the driver before the host.
        driver = std::make_unique<lumora::testing::UiTestDriver>(*host);
        canvas = std::make_shared<ui::View>(gfx::Rect{0, 100, 390, 400});
        host->window().addSubview(canvas);
        // The thumb (value 0.5) sits at the slider's centre, window (195, 420).
        slider = std::make_shared<ui::Slider>(gfx::Rect{45, 300, 300, 40});
        slider->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) { ++valueChanges; });
        canvas->addSubview(slider);
        pan = std::make_shared<ui::PanGestureRecognizer>();
        pinch = std::make_shared<ui::PinchGestureRecognizer>();
        rotation = std::make_shared<ui::RotationGestureRecognizer>();
        for (const auto& recognizer :
             std::vector<std::shared_ptr<ui::GestureRecognizer>>{pan, pinch, rotation}) {
            recognizer->setDelegate(&together);
            // The raw address is used only as the key into heard.
            auto* name = recognizer.get();
            recognizer->addTarget(
                [this, name](ui::GestureRecognizer& r) { heard[name].push_back(r.state()); });
            canvas->addGestureRecognizer(recognizer);
        }
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        UiTest::TearDown();
    }
    // operator[] creates an empty list for a recogniser that never fired, which lets tests check
    // empty().
    const std::vector<State>& actions(const std::shared_ptr<ui::GestureRecognizer>& r) {
        return heard[r.get()];
    }

    Together together;
    std::unique_ptr<host::HeadlessHost> host;
    std::unique_ptr<lumora::testing::UiTestDriver> driver;
    std::shared_ptr<ui::View> canvas;
    std::shared_ptr<ui::Slider> slider;
    std::shared_ptr<ui::PanGestureRecognizer> pan;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch;
    std::shared_ptr<ui::RotationGestureRecognizer> rotation;
    std::map<ui::GestureRecognizer*, std::vector<State>> heard;
    int valueChanges = 0;
};

TEST_F(SliderGestureTest, DraggingTheThumbMovesTheSliderAndNotTheCanvas) {
    ASSERT_TRUE(driver->drag(slider.get(), {60, 0}));
    // 60 points over the 272 the thumb can travel.
    EXPECT_NEAR(slider->value(), 0.5 + 60.0 / 272, 1e-4);
    EXPECT_GT(valueChanges, 0);
    EXPECT_TRUE(actions(pan).empty());
    EXPECT_TRUE(actions(pinch).empty());
    // Tracking has stopped once the touch is lifted.
    EXPECT_FALSE(slider->isTracking());

    // The next drag on the canvas pans as before.
    ASSERT_TRUE(driver->drag(canvas.get(), {0, 60}));
    ASSERT_FALSE(actions(pan).empty());
    EXPECT_EQ(actions(pan).front(), State::Began);
    EXPECT_EQ(actions(pan).back(), State::Ended);
    // The canvas pan leaves the slider's value untouched.
    EXPECT_NEAR(slider->value(), 0.5 + 60.0 / 272, 1e-4);
}

TEST_F(SliderGestureTest, DragsTheSliderDoesNotTakeStillPanTheCanvas) {
    struct Case {
        const char* what;
        Point from;
        Point by;
    };
    for (Case c : {Case{"on the canvas above the slider", {195, 250}, {40, 30}},
                   Case{"on the slider's track, away from the thumb", {60, 420}, {60, 0}}}) {
        SCOPED_TRACE(c.what);
        heard.clear();
        int finger = 7;
        host->touchDown(finger, c.from);
        for (int step = 1; step <= 10; ++step) {
            host->touchMove(finger, {c.from.x + c.by.x * step / 10, c.from.y + c.by.y * step / 10});
            // Lets 16 ms pass between moves.
            settle(0.016);
        }
        host->touchUp(finger, {c.from.x + c.by.x, c.from.y + c.by.y});
        ASSERT_FALSE(actions(pan).empty());
        EXPECT_EQ(actions(pan).front(), State::Began);
        EXPECT_EQ(actions(pan).back(), State::Ended);
        // Once the gesture ends, pan is back in Possible, ready for the next one.
        EXPECT_EQ(pan->state(), State::Possible);
        // A drag that starts on the track away from the thumb must not move the value.
        EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    }
}

TEST_F(SliderGestureTest, TwoFingerAndWheelGesturesOverTheSliderStillReachTheCanvas) {
    double lastScale = 1;
    // This extra target reads the scale at each pinch action, so it ends up holding the value from
    // the last action.
    pinch->addTarget([&](ui::GestureRecognizer&) { lastScale = pinch->scale(); });
    // One finger on the thumb, one on the canvas, spreading apart.
    host->touchDown(1, {195, 420});
    host->touchDown(2, {195, 250});
    for (int step = 1; step <= 10; ++step) {
        host->touchMove(1, {195, 420.0 + 4 * step});
        settle(0.016);
    }
    host->touchUp(1, {195, 460});
    host->touchUp(2, {195, 250});
    ASSERT_FALSE(actions(pinch).empty());
    EXPECT_EQ(actions(pinch).front(), State::Began);
    EXPECT_EQ(actions(pinch).back(), State::Ended);
    EXPECT_NEAR(lastScale, 210.0 / 170, 1e-6);
    ASSERT_FALSE(actions(pan).empty());
    EXPECT_EQ(actions(pan).front(), State::Began); // two fingers: not the slider's drag
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);

    // Ctrl+wheel and Shift+wheel over the thumb.
    heard.clear();
    // Both wheel gestures are aimed at the thumb's window position, yet only pinch and rotation
    // are expected to respond.
    host->wheelPinch({195, 420}, 1.25);
    host->wheelRotate({195, 420}, 0.3);
    // Runs one second before the checks.
    settle(1);
    ASSERT_FALSE(actions(pinch).empty());
    EXPECT_EQ(actions(pinch).front(), State::Began);
    ASSERT_FALSE(actions(rotation).empty());
    EXPECT_EQ(actions(rotation).front(), State::Began);
    EXPECT_TRUE(actions(pan).empty());
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
}

TEST_F(SliderGestureTest, AScrollViewScrollsFromItsButtonsButNotFromASliderThumb) {
    // Removing the canvas takes its recognisers out, so only the strip's own handling applies.
    canvas->removeFromSuperview();
    auto strip = std::make_shared<ui::ScrollView>(gfx::Rect{0, 600, 390, 80});
    strip->setContentSize({1200, 80});
    auto button = std::make_shared<ui::Button>(gfx::Rect{10, 10, 100, 60});
    int taps = 0;
    button->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    auto knob = std::make_shared<ui::Slider>(gfx::Rect{150, 20, 200, 40});
    strip->addSubview(button);
    strip->addSubview(knob);
    host->window().addSubview(strip);

    // A drag from the button scrolls the strip by 50 and does not count as a tap.
    ASSERT_TRUE(driver->drag(button.get(), {-50, 0}));
    EXPECT_EQ(strip->contentOffset(), (Point{50, 0}));
    EXPECT_EQ(taps, 0);

    // The knob is 200 wide, so it has 172 points of travel. The test expects it to start at 0.5,
    // so a 43-point drag takes it to 0.25 while the strip's offset stays at 50.
    ASSERT_TRUE(driver->drag(knob.get(), {-43, 0}));
    EXPECT_EQ(strip->contentOffset(), (Point{50, 0}));
    EXPECT_NEAR(knob->value(), 0.5 - 43.0 / 172, 1e-4);
}
