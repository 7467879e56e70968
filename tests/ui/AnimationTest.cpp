/*
 * Tests View::animate, where setters called inside the block change model values at once while
 * presentation values move from old to new over the duration. settle(seconds) advances the clock
 * that drives them. The checks cover linear interpolation midway, a start delay, constraint-driven
 * layout inside the block, completion callbacks, a plain set that ends an animation in flight, and
 * views kept alive only by a completion closure.
 */
#include "UiTestSupport.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <memory>
#include <vector>

using namespace lumora;
using ui::AnimationCurve;
using ui::View;

class Animation : public UiTest {};

TEST_F(Animation, ModelTakesNewValuesAtOnceAndTheScreenCatchesUp) {
    auto view = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    bool finished = false;
    View::animate(
        1.0, 0, AnimationCurve::Linear,
        [&] {
            view->setFrame({100, 0, 100, 100});
            view->setAlpha(0);
        },
        [&](bool done) { finished = done; });
    EXPECT_EQ(view->frame(), (gfx::Rect{100, 0, 100, 100}));
    EXPECT_EQ(view->alpha(), 0);
    // The presentation still shows the old frame: the center of {0,0,100,100} is {50,50}.
    EXPECT_EQ(view->presentationCenter(), (gfx::Point{50, 50}));
    settle(0.5);
    // Halfway through 1.0 s on a linear curve, center x goes from 50 toward 150, giving 100, and
    // alpha from 1 toward 0, giving 0.5.
    EXPECT_NEAR(view->presentationCenter().x, 100, 1e-9);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    EXPECT_FALSE(finished);
    settle(0.5);
    // The completion receives true only once the full duration has passed.
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->presentationCenter(), (gfx::Point{150, 50}));
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(Animation, DelayHoldsTheOldValuesUntilItStarts) {
    auto view = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    // Duration 0.2 after a 0.3 delay, so the scale runs from 0.3 s to 0.5 s.
    View::animate(0.2, 0.3, AnimationCurve::EaseIn,
                  [&] { view->setTransform(gfx::AffineTransform::makeScale(2, 2)); });
    // At 0.25 s the delay has not elapsed, so the presentation transform is still identity.
    settle(0.25);
    EXPECT_TRUE(view->presentationTransform().isIdentity());
    // At 0.5 s the animation has ended at the full scale.
    settle(0.25);
    EXPECT_EQ(view->presentationTransform(), gfx::AffineTransform::makeScale(2, 2));
}

TEST_F(Animation, ConstraintConstantSlidesAPanelWhenLaidOutInTheBlock) {
    auto root = std::make_shared<View>(gfx::Rect{0, 0, 390, 844});
    auto panel = std::make_shared<View>(gfx::Rect{0, 644, 390, 200});
    root->addSubview(panel);
    // A constant of 300 pins the panel 300 points past the bottom: 844 - 200 + 300 = 944.
    auto bottom = ui::LayoutConstraint::pinBottom(*panel, 300);
    root->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 944, 390, 200})); // hidden below

    bottom->setConstant(0);
    // setConstant alone does not move the panel; the layout pass inside the block applies it, so
    // the frame change is animated.
    View::animate(0.5, 0, AnimationCurve::EaseIn, [&] { root->layoutIfNeeded(); });
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 644, 390, 200}));
    // The presentation center starts at 944 + 100 = 1044 and ends at 644 + 100 = 744.
    EXPECT_EQ(panel->presentationCenter().y, 1044);
    settle(0.25);
    EXPECT_GT(panel->presentationCenter().y, 744);
    EXPECT_LT(panel->presentationCenter().y, 1044);
    settle(0.25);
    EXPECT_EQ(panel->presentationCenter().y, 744);
}

TEST_F(Animation, CompletionRunsEvenWhenNothingChanged) {
    auto view = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    int calls = 0;
    View::animate(
        0.5, 0, AnimationCurve::EaseInOut, [&] { view->setAlpha(1); }, [&](bool) { ++calls; });
    settle(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(Animation, APlainChangeEndsTheAnimationOfThatProperty) {
    auto view = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    View::animate(1, [&] { view->setAlpha(0); });
    settle(0.5);
    // A set outside any animation block replaces the running alpha animation, so the presentation
    // jumps to 0.8 at once.
    view->setAlpha(0.8);
    EXPECT_EQ(view->presentationAlpha(), 0.8);
}

TEST_F(Animation, AScreenOwnedOnlyByACompletionGoesAwaySafelyWhileItsViewsStillAnimate) {
    // A dismissed screen is often kept alive by nothing but the completion of
    // its closing animation, while its own views are still moving.
    auto kept = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    auto screen = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    // Only weak references are kept, so the screen and its subviews can be freed.
    std::vector<std::weak_ptr<View>> parts;
    for (int i = 0; i < 32; ++i) {
        auto part = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
        screen->addSubview(part);
        parts.push_back(part);
    }
    // The 5 s animations keep all 32 parts animating well past the 1 s settle below.
    View::animate(5.0, 0, AnimationCurve::Linear, [&] {
        for (auto& part : parts)
            part.lock()->setAlpha(0);
    });
    std::weak_ptr<View> watch = screen;
    View::animate(
        0.3, 0, AnimationCurve::Linear, [&] { kept->setAlpha(0); }, [screen](bool) {});
    screen.reset();
    settle(1.0);
    // Expects the screen and every part to be freed even though their 5 s alpha animations are
    // still running.
    EXPECT_TRUE(watch.expired());
    for (auto& part : parts)
        EXPECT_TRUE(part.expired());
    EXPECT_FALSE(kept->isAnimating());
}
