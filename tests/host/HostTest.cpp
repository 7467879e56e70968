/*
 * Exercises the headless host through the test driver. Views are found by accessibility identifier
 * or by a path of tags, and taps and drags are delivered by hit-testing through the window, so a
 * covering view stops them. Synthetic pinches and rotations go to recognisers on the target view
 * or its ancestors, and wheel pinch steps merge into a single gesture. Other tests check that
 * typed text reaches the first responder, that time advancing and main-queue pumping stop at their
 * bounds, and that screenshots decode to the window's pixels and clear the redraw flag until a
 * view changes.
 */
#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "host/HeadlessHost.h"
#include "testing/PumpUntil.h"
#include "testing/UiTest.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace lumora;

namespace {
// A control-like view: counts touches that end inside it.
class TapTarget : public ui::View {
public:
    int taps = 0;
    // Has an empty body, so only the end of a touch is acted on.
    void touchesBegan(const ui::Touches&, const ui::Event&) override {}
    void touchesEnded(const ui::Touches& touches, const ui::Event&) override {
        // The first touch is converted to this view's coordinates, so a touch that lifts outside
        // the bounds is not counted.
        if (pointInside(touches.front().location(this)))
            ++taps;
    }
};

// Takes synthetic pinches and rotations, as the real recognisers do.
class TwoFingerRecognizer : public ui::GestureRecognizer {
public:
    double value = 0;
    // Accepts only the kind it was built with, so a pinch instance turns down rotations and
    // driver.rotate reports false.
    bool acceptsSynthetic(ui::SyntheticGesture kind) const override { return kind == kind_; }
    void applySynthetic(ui::SyntheticGesture, State state, double v, gfx::Point) override {
        // The value is stored before setState, so it is already current if the state change
        // notifies the targets that read it.
        value = v;
        setState(state);
    }
    explicit TwoFingerRecognizer(ui::SyntheticGesture kind) : kind_(kind) {}

private:
    ui::SyntheticGesture kind_;
};

// On screen the button covers x 30..130 and y 110..154, because it sits at (10, 10) inside a panel
// at (20, 100). The cover fills y 600..844 of the 390 by 844 window.
class DemoScreen : public ui::ViewController {
public:
    std::shared_ptr<TapTarget> button = std::make_shared<TapTarget>();
    std::shared_ptr<ui::View> cover = std::make_shared<ui::View>();
    void viewDidLoad() override {
        view()->setBackgroundColor(gfx::Color::white());
        auto panel = std::make_shared<ui::View>(gfx::Rect{20, 100, 350, 200});
        panel->setTag(3);
        button->setFrame({10, 10, 100, 44});
        button->setTag(6);
        button->setAccessibilityIdentifier("saveButton");
        button->setBackgroundColor(gfx::Color{0, 0, 1, 1});
        panel->addSubview(button);
        view()->addSubview(panel);
        cover->setFrame({0, 600, 390, 244});
        cover->setAccessibilityIdentifier("cover");
        view()->addSubview(cover);
    }
};

using HostTest = lumora::testing::UiTest;
} // namespace

// A tap counts as delivered only when the hit test at the view's point lands on that view.
TEST_F(HostTest, DriverTapReachesAViewThroughTheWindow) {
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    lumora::testing::UiTestDriver driver(host);
    EXPECT_EQ(driver.find("saveButton"), screen->button.get());
    EXPECT_EQ(driver.findByTagPath({3, 6}), screen->button.get());
    // The path runs from ancestor to descendant, so reversing the tags matches nothing.
    EXPECT_EQ(driver.findByTagPath({6, 3}), nullptr);
    EXPECT_TRUE(driver.tap("saveButton"));
    EXPECT_EQ(screen->button->taps, 1);

    // Covered by another view: the tap would not reach it.
    auto blocker = std::make_shared<ui::View>(gfx::Rect{0, 0, 390, 400});
    // Added last, the blocker is topmost, and it spans y 0..400, over the button's 110..154.
    screen->view()->addSubview(blocker);
    EXPECT_FALSE(driver.tap("saveButton"));
    EXPECT_FALSE(driver.tap("missing"));
    EXPECT_EQ(screen->button->taps, 1);
}

// The recogniser sits on the root view while the pinch targets the button, so it is reached
// through the ancestor chain.
TEST_F(HostTest, GesturesGoToTheRecognisersOfTheViewOrItsAncestors) {
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    auto pinch = std::make_shared<TwoFingerRecognizer>(ui::SyntheticGesture::Pinch);
    std::vector<double> scales;
    // Records only Began. Each driver.pinch is its own gesture, so two pinches give two entries of
    // 1.1.
    pinch->addTarget([&](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::State::Began)
            scales.push_back(static_cast<TwoFingerRecognizer&>(g).value);
    });
    screen->view()->addGestureRecognizer(pinch);
    lumora::testing::UiTestDriver driver(host);
    EXPECT_TRUE(driver.pinch(screen->button.get(), 1.1));
    EXPECT_TRUE(driver.pinch(screen->button.get(), 1.1));
    EXPECT_EQ(scales, (std::vector<double>{1.1, 1.1}));
    EXPECT_FALSE(driver.rotate(screen->button.get(), 0.5)); // nobody rotates

    // Wheel steps make one gesture that ends when the wheel rests.
    std::vector<ui::GestureRecognizer::State> states;
    // This second target sees every state. The first target still records only Began, which leaves
    // scales as it was.
    pinch->addTarget([&](ui::GestureRecognizer& g) { states.push_back(g.state()); });
    host.wheelPinch({100, 150}, 1.1);
    host.wheelPinch({100, 150}, 1.1);
    // Pumping lets the wheel come to rest, which ends the gesture that the two steps began and
    // changed.
    driver.pump(1);
    using S = ui::GestureRecognizer::State;
    EXPECT_EQ(states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
}

TEST_F(HostTest, TypedTextReachesTheFirstResponder) {
    struct Field : ui::View {
        std::string text;
        bool canBecomeFirstResponder() const override { return true; }
        void insertText(const std::string& t) override { text += t; }
        void deleteBackward() override { text.pop_back(); }
    };
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    auto field = std::make_shared<Field>();
    screen->view()->addSubview(field);
    field->becomeFirstResponder();
    lumora::testing::UiTestDriver driver(host);
    // The doubled "o" is there for the Backspace to remove.
    driver.typeText("Helloo");
    driver.pressKey(ui::Key::Backspace);
    EXPECT_EQ(field->text, "Hello");
}

TEST_F(HostTest, AdvanceUntilStopsAtItsBound) {
    host::HeadlessHost host;
    lumora::testing::UiTestDriver driver(host);
    bool fired = false;
    foundation::DispatchQueue::main().asyncAfter(2, [&] { fired = true; });
    // A bound of 1 stops short of the delay of 2, while the second call's bound of 5 reaches it.
    EXPECT_FALSE(driver.advanceUntil([&] { return fired; }, 1));
    EXPECT_TRUE(driver.advanceUntil([&] { return fired; }, 5));
}

TEST(PumpUntil, RunsTheMainQueueUntilWorkFromAnotherThreadArrives) {
    // Atomic because the worker thread writes it while this thread runs. ranOnMain is written only
    // by the block running on the main queue, which is pumped here.
    std::atomic<bool> queued{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        foundation::DispatchQueue::main().async([&] { ranOnMain = true; });
        queued = true;
    });
    EXPECT_TRUE(lumora::testing::pumpUntil([&] { return ranOnMain; }));
    worker.join();
    EXPECT_TRUE(queued);
    // A predicate that never holds makes pumpUntil give up at the 20 ms bound and return false.
    EXPECT_FALSE(lumora::testing::pumpUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST_F(HostTest, ScreenshotIsAPngOfTheWindow) {
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    lumora::testing::UiTestDriver driver(host);
    auto png = driver.screenshotPng(1);
    // A PNG starts with an 8-byte signature, so anything shorter holds no image.
    ASSERT_GT(png.size(), 8u);
    auto picture = gfx::Image::decode(png);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixelWidth(), 390);
    EXPECT_EQ(picture->pixelHeight(), 844);
    // Point (80, 130) lies inside the button's on-screen area, and (300, 50) shows only the white
    // root.
    EXPECT_EQ(picture->pixel(80, 130), (gfx::Rgba8{0, 0, 255, 255})); // the button
    EXPECT_EQ(picture->pixel(300, 50), (gfx::Rgba8{255, 255, 255, 255}));
    // Taking the screenshot leaves nothing to redraw, and hiding a view marks the host dirty
    // again.
    EXPECT_FALSE(host.needsRedraw());
    screen->button->setHidden(true);
    EXPECT_TRUE(host.needsRedraw());
}

TEST_F(HostTest, DriverTapPressesARealButton) {
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    auto button = std::make_shared<ui::Button>(gfx::Rect{100, 400, 120, 44});
    button->setAccessibilityIdentifier("shareButton");
    int pressed = 0;
    button->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++pressed; });
    screen->view()->addSubview(button);
    lumora::testing::UiTestDriver driver(host);
    EXPECT_TRUE(driver.tap("shareButton"));
    EXPECT_EQ(pressed, 1);
    // Dragged off before lifting: no press.
    EXPECT_TRUE(driver.drag(button.get(), {0, 200}));
    EXPECT_EQ(pressed, 1);
}

TEST_F(HostTest, DriverGesturesMoveScaleAndTurnAView) {
    host::HeadlessHost host;
    auto screen = std::make_shared<DemoScreen>();
    host.show(screen);
    // The centre starts at (150, 450). A pan of (30, -20) moves it to (180, 430).
    auto sticker = std::make_shared<ui::View>(gfx::Rect{100, 400, 100, 100});
    screen->view()->addSubview(sticker);
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    pinch->addTarget([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PinchGestureRecognizer&>(g);
        // Multiplies the current transform by the step and resets the scale to 1, so successive
        // pinches compound: 1.1 × 1.1 = 1.21.
        sticker->setTransform(sticker->transform().scaledBy(p.scale(), p.scale()));
        p.setScale(1);
    });
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget([&](ui::GestureRecognizer& g) {
        // Skips Ended so that only the movement steps move the sticker.
        if (g.state() == ui::GestureRecognizer::State::Ended)
            return;
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        gfx::Point t = p.translation(screen->view());
        sticker->setCenter({sticker->center().x + t.x, sticker->center().y + t.y});
        // Zeroing the translation makes each callback add only the movement since the last one.
        p.setTranslation({0, 0}, screen->view());
    });
    sticker->addGestureRecognizer(pinch);
    sticker->addGestureRecognizer(pan);
    lumora::testing::UiTestDriver driver(host);
    // Pan translations are in the sticker's own coordinates: move it first,
    // while it is unscaled.
    EXPECT_TRUE(driver.pan(sticker.get(), {30, -20}));
    EXPECT_EQ(sticker->center(), (gfx::Point{180, 430}));
    EXPECT_TRUE(driver.pinch(sticker.get(), 1.1));
    EXPECT_TRUE(driver.pinch(sticker.get(), 1.1));
    EXPECT_NEAR(sticker->transform().a, 1.21, 1e-9);
    EXPECT_FALSE(driver.rotate(sticker.get(), 0.3)); // no rotation recogniser
}
