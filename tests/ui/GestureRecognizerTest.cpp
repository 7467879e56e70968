/*
 * Drives gesture recognizers attached to a 200x200 view at (50, 50) in a window. Input comes
 * either as window touches or through the injection helpers, and the tests check the states the
 * recognizers report and the values their targets read. attach creates a recognizer, registers a
 * target that appends each reported state to states, and adds the recognizer to the view. Tests
 * then add their own targets, which read translation, scale, rotation or location during the
 * callbacks. The injection helpers send one pinch or rotation step with a given value and state,
 * and they return whether a recognizer took it.
 */
#include "UiTestSupport.h"
#include "gfx/AffineTransform.h"
#include "testing/GestureInjection.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace ui = lumora::ui;
using lumora::gfx::AffineTransform;
using lumora::gfx::Point;
using lumora::gfx::Rect;
using State = ui::GestureRecognizer::State;

class Gestures : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        target = std::make_shared<ui::View>(Rect{50, 50, 200, 200});
        window->addSubview(target);
    }

    template <typename R> std::shared_ptr<R> attach() {
        auto r = std::make_shared<R>();
        // Logs the state at every callback; tests compare states against the sequence they expect.
        r->addTarget([this](ui::GestureRecognizer& g) { states.push_back(g.state()); });
        target->addGestureRecognizer(r);
        return r;
    }

    // A touch down and up at the same point, with no time passing between them.
    void tap(Point p) {
        window->touchDown(1, p);
        window->touchUp(1, p);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> target;
    std::vector<State> states;
};

TEST_F(Gestures, PanTranslationIsTheTravelInTheGivenView) {
    auto pan = attach<ui::PanGestureRecognizer>();
    std::vector<Point> inTarget;
    pan->addTarget(
        [&](ui::GestureRecognizer&) { inTarget.push_back(pan->translation(target.get())); });
    window->touchDown(1, {100, 100});
    window->touchMove(1, {104, 100}); // under the start distance
    window->touchMove(1, {150, 120});
    window->touchMove(1, {160, 130});
    window->touchUp(1, {160, 130});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    ASSERT_EQ(inTarget.size(), 3u);
    // Began comes at the move to (150, 120). Its translation is measured from the touch-down at
    // (100, 100), not from where recognition began, which gives 50, 20.
    EXPECT_EQ(inTarget[0], (Point{50, 20}));
    // At Ended the translation is still the total travel, 60, 30.
    EXPECT_EQ(inTarget[2], (Point{60, 30}));
}

TEST_F(Gestures, PanTranslationFollowsTheViewsScale) {
    auto pan = attach<ui::PanGestureRecognizer>();
    target->setTransform(AffineTransform::makeScale(2, 2));
    window->touchDown(1, {150, 150});
    window->touchMove(1, {190, 170});
    // With the target scaled by 2, the window travel of 40, 20 becomes 20, 10 in the target's
    // coordinates; nullptr gives the unscaled travel.
    EXPECT_EQ(pan->translation(target.get()), (Point{20, 10}));
    EXPECT_EQ(pan->translation(nullptr), (Point{40, 20}));
    window->touchUp(1, {190, 170});
}

TEST_F(Gestures, SetTranslationRebasesTheTravel) {
    // The editor's pattern: move the view by the step, then zero the translation.
    auto pan = attach<ui::PanGestureRecognizer>();
    pan->addTarget([&](ui::GestureRecognizer&) {
        // The Ended callback is skipped, so only Began and Changed move the view.
        if (pan->state() == State::Ended)
            return;
        Point t = pan->translation(target->superview());
        Point c = target->center();
        target->setCenter({c.x + t.x, c.y + t.y});
        pan->setTranslation({0, 0}, target->superview());
    });
    window->touchDown(1, {100, 100});
    window->touchMove(1, {120, 100});
    window->touchMove(1, {130, 110});
    window->touchUp(1, {130, 110});
    // The target starts centred at (150, 150). Began moves it by 20, 0; after the reset, Changed
    // adds only 10, 10, which makes 30, 10 in all.
    EXPECT_EQ(target->center(), (Point{150 + 30, 150 + 10}));
}

TEST_F(Gestures, TwoPinchStepsOfOnePointOneScaleByOnePointTwoOne) {
    auto pinch = attach<ui::PinchGestureRecognizer>();
    pinch->addTarget([&](ui::GestureRecognizer&) {
        target->setTransform(target->transform().scaledBy(pinch->scale(), pinch->scale()));
        // Resetting the scale to 1 makes each callback's scale a per-step factor, so the transform
        // multiplies 1.1 by 1.1. The Ended step of 1.0 changes nothing.
        pinch->setScale(1);
    });
    EXPECT_TRUE(lumora::testing::injectPinch(*target, 1.1, State::Began));
    EXPECT_TRUE(lumora::testing::injectPinch(*target, 1.1, State::Changed));
    EXPECT_TRUE(lumora::testing::injectPinch(*target, 1.0, State::Ended));
    EXPECT_DOUBLE_EQ(target->transform().a, 1.1 * 1.1);
    EXPECT_DOUBLE_EQ(target->transform().d, 1.1 * 1.1);
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // After Ended the recognizer is back to Possible.
    EXPECT_EQ(pinch->state(), State::Possible); // ready for the next gesture
}

TEST_F(Gestures, PinchWithoutResetAccumulates) {
    auto pinch = attach<ui::PinchGestureRecognizer>();
    std::vector<double> seen;
    pinch->addTarget([&](ui::GestureRecognizer&) { seen.push_back(pinch->scale()); });
    lumora::testing::injectPinch(*target, 1.1, State::Began);
    lumora::testing::injectPinch(*target, 1.1, State::Changed);
    ASSERT_EQ(seen.size(), 2u);
    // Without the reset, the second injection multiplies onto the first and gives 1.21.
    EXPECT_DOUBLE_EQ(seen[1], 1.1 * 1.1);
}

TEST_F(Gestures, TwoFingerPinchMeasuresTheSpread) {
    auto pinch = attach<ui::PinchGestureRecognizer>();
    target->setMultipleTouchEnabled(true);
    window->touchDown(1, {100, 150});
    window->touchDown(2, {200, 150});
    window->touchMove(2, {250, 150});
    // The fingers start 100 apart and end 150 apart, so the scale is 150 / 100.
    EXPECT_DOUBLE_EQ(pinch->scale(), 1.5);
    EXPECT_EQ(states, (std::vector<State>{State::Began}));
    window->touchUp(2, {250, 150});
    window->touchUp(1, {100, 150});
    // Lifting both fingers ends the gesture.
    EXPECT_EQ(states.back(), State::Ended);
}

TEST_F(Gestures, RotationStepsAddUpAndEveryCallbackCounts) {
    auto rotation = attach<ui::RotationGestureRecognizer>();
    double applied = 0;
    rotation->addTarget([&](ui::GestureRecognizer&) {
        applied += rotation->rotation();
        rotation->setRotation(0);
    });
    lumora::testing::injectRotation(*target, 0.25, State::Began);
    lumora::testing::injectRotation(*target, 0.5, State::Changed);
    lumora::testing::injectRotation(*target, 0.25, State::Ended);
    // 0.25 + 0.5 + 0.25 = 1.0. The Ended step is counted too, so skipping it would give only 0.75.
    EXPECT_DOUBLE_EQ(applied, 1.0);
}

TEST_F(Gestures, TwoFingerRotationMeasuresTheTurn) {
    auto rotation = attach<ui::RotationGestureRecognizer>();
    window->touchDown(1, {150, 150});
    window->touchDown(2, {200, 150});
    window->touchMove(2, {150, 200}); // a quarter turn clockwise on screen
    // The line from finger 1 to finger 2 turns from (50, 0) to (0, 50); with y pointing down, that
    // is +pi/2.
    EXPECT_NEAR(rotation->rotation(), std::numbers::pi / 2, 1e-9);
    window->touchUp(2, {150, 200});
    window->touchUp(1, {150, 150});
}

TEST_F(Gestures, InjectionReachesTheNearestAncestorWithARecognizer) {
    auto child = std::make_shared<ui::View>(Rect{10, 10, 50, 50});
    target->addSubview(child);
    auto pinch = attach<ui::PinchGestureRecognizer>();
    // The pinch is sent to the child, and the recognizer on its ancestor, target, handles it.
    EXPECT_TRUE(lumora::testing::injectPinch(*child, 1.2, State::Began));
    EXPECT_EQ(pinch->view(), target.get());
    EXPECT_EQ(states.size(), 1u);
    // No view on the chain has a rotation recognizer, so the rotation is not taken.
    EXPECT_FALSE(lumora::testing::injectRotation(*child, 0.1, State::Began));
}

TEST_F(Gestures, DoubleTapNeedsTwoTaps) {
    auto doubleTap = attach<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    tap({100, 100});
    EXPECT_TRUE(states.empty());
    // The second tap lands a point or two from the first and completes the pair.
    tap({102, 101});
    EXPECT_EQ(states, (std::vector<State>{State::Ended}));
    EXPECT_EQ(doubleTap->view(), target.get());
}

TEST_F(Gestures, DoubleTapWorksBesideASingleTapWhicheverCameFirst) {
    for (bool singleFirst : {true, false}) {
        auto view = std::make_shared<ui::View>(Rect{0, 300, 100, 100});
        window->addSubview(view);
        auto single = std::make_shared<ui::TapGestureRecognizer>();
        auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
        doubleTap->setNumberOfTapsRequired(2);
        int singles = 0;
        int doubles = 0;
        single->addTarget([&](ui::GestureRecognizer&) { ++singles; });
        doubleTap->addTarget([&](ui::GestureRecognizer&) { ++doubles; });
        // The two recognizers are added in both orders across the passes. In each pass, the single
        // tap must fire on the first tap and the double tap on the second.
        view->addGestureRecognizer(singleFirst ? single : doubleTap);
        view->addGestureRecognizer(singleFirst ? doubleTap : single);
        tap({50, 350});
        EXPECT_EQ(singles, 1) << singleFirst;
        EXPECT_EQ(doubles, 0) << singleFirst;
        tap({51, 350});
        EXPECT_EQ(doubles, 1) << singleFirst;
        EXPECT_EQ(doubleTap->state(), State::Possible) << singleFirst;
        // Removed so that the next pass starts with only its new view at that place.
        view->removeFromSuperview();
    }
}

TEST_F(Gestures, TapsTooFarApartInTimeDoNotMakeADoubleTap) {
    auto doubleTap = attach<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    tap({100, 100});
    // Lets time pass, so the next tap starts a new pair instead of completing the old one.
    settle(1);
    tap({100, 100});
    EXPECT_TRUE(states.empty());
    tap({100, 100}); // the second tap of a fresh pair
    EXPECT_EQ(states, (std::vector<State>{State::Ended}));
}

TEST_F(Gestures, SingleTapReportsWhereItWas) {
    auto single = attach<ui::TapGestureRecognizer>();
    Point where;
    single->addTarget([&](ui::GestureRecognizer& g) { where = g.location(target.get()); });
    tap({80, 90});
    EXPECT_EQ(states, (std::vector<State>{State::Ended}));
    // Window point (80, 90) is (30, 40) in the target at (50, 50).
    EXPECT_EQ(where, (Point{30, 40}));
}

TEST_F(Gestures, LongPressBeginsAfterHalfASecond) {
    auto press = attach<ui::LongPressGestureRecognizer>();
    std::vector<Point> where;
    press->addTarget([&](ui::GestureRecognizer& g) { where.push_back(g.location(target.get())); });
    window->touchDown(1, {100, 100});
    // 0.4 falls short of the half second named by the test.
    settle(0.4);
    EXPECT_TRUE(states.empty());
    settle(0.1);
    EXPECT_EQ(states, (std::vector<State>{State::Began}));
    window->touchMove(1, {140, 120});
    window->touchUp(1, {140, 120});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    ASSERT_EQ(where.size(), 3u);
    // Began reports the touch-down point in target coordinates, and Ended reports the lift point
    // (140, 120) as (90, 70).
    EXPECT_EQ(where[0], (Point{50, 50}));
    EXPECT_EQ(where[2], (Point{90, 70}));
}

TEST_F(Gestures, LongPressFailsWhenTheFingerWandersOrLiftsEarly) {
    auto press = attach<ui::LongPressGestureRecognizer>();
    window->touchDown(1, {100, 100});
    // A 30-point move before the press is recognized makes it fail.
    window->touchMove(1, {130, 100});
    settle(1);
    window->touchUp(1, {130, 100});
    window->touchDown(1, {100, 100});
    settle(0.2);
    // Lifting after 0.2 also fails it, and the later settle shows that nothing fires afterwards.
    window->touchUp(1, {100, 100});
    settle(1);
    EXPECT_TRUE(states.empty());
    // Neither failed attempt leaves the recognizer stuck; it is back to Possible.
    EXPECT_EQ(press->state(), State::Possible);
}
