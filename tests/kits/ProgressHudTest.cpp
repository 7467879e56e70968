/*
 * Tests the shared progress HUD on the KitsTest screen. A show puts one overlay on top of the
 * window covering its bounds; a repeated show reuses the overlay with the new status, and one
 * dismiss removes it. Default style, animation and mask persist until changed, reset or set back
 * to standard, and a None mask becomes Gradient at show time. Every instantiated mask case
 * swallows taps, and a show from another thread only takes effect when the main run loop runs.
 */
#include "kits/ProgressHud.h"

#include "KitsTestSupport.h"
#include "foundation/DispatchQueue.h"
#include "kits/ProgressHudView.h"
#include "testing/UiTestDriver.h"
#include "ui/Window.h"

#include <thread>

using namespace lumora;
using kits::ProgressHud;
using kits::ProgressHudMaskType;

class ProgressHudTest : public KitsTest {};

TEST_F(ProgressHudTest, ShowWithStatusPutsOneIndicatorOverTheWindow) {
    ProgressHud::show("Please wait");
    ASSERT_TRUE(ProgressHud::isVisible());
    EXPECT_EQ(ProgressHud::status(), "Please wait");
    ui::View* overlay = ProgressHud::overlayView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), &host->window());
    // The last subview is the topmost, so the overlay is drawn above the screen.
    EXPECT_EQ(host->window().subviews().back().get(), overlay);
    EXPECT_EQ(overlay->frame(), host->window().bounds());
}

TEST_F(ProgressHudTest, ShowWithoutStatusHasNoStatusLine) {
    ProgressHud::show();
    EXPECT_TRUE(ProgressHud::isVisible());
    EXPECT_EQ(ProgressHud::status(), std::nullopt);
}

TEST_F(ProgressHudTest, SecondShowReplacesTheStatusAndOneDismissalTakesItDown) {
    ProgressHud::show("Processing..");
    ui::View* first = ProgressHud::overlayView();
    ProgressHud::show("Creating..");
    EXPECT_EQ(ProgressHud::status(), "Creating..");
    EXPECT_EQ(ProgressHud::overlayView(), first);
    int overlays = 0;
    for (const auto& child : host->window().subviews())
        overlays += child->accessibilityIdentifier() == "progressHud";
    EXPECT_EQ(overlays, 1);

    ProgressHud::dismiss();
    EXPECT_FALSE(ProgressHud::isVisible());
    EXPECT_EQ(ProgressHud::overlayView(), nullptr);
    EXPECT_EQ(host->window().viewWithAccessibilityIdentifier("progressHud"), nullptr);
}

// Dismissing with nothing shown has no effect and does not block a later show.
TEST_F(ProgressHudTest, DismissWhileDownDoesNothing) {
    ProgressHud::dismiss();
    EXPECT_FALSE(ProgressHud::isVisible());
    ProgressHud::show();
    EXPECT_TRUE(ProgressHud::isVisible());
}

TEST_F(ProgressHudTest, DefaultsAreKeptUntilChanged) {
    ProgressHud::setDefaultStyle(kits::ProgressHudStyle::Dark);
    ProgressHud::setDefaultAnimationType(kits::ProgressHudAnimationType::Native);
    ProgressHud::setDefaultMaskType(ProgressHudMaskType::Black);
    EXPECT_EQ(ProgressHud::defaultStyle(), kits::ProgressHudStyle::Dark);
    EXPECT_EQ(ProgressHud::defaultAnimationType(), kits::ProgressHudAnimationType::Native);
    ProgressHud::show();
    auto* overlay = dynamic_cast<kits::ProgressHudView*>(ProgressHud::overlayView());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->maskType(), ProgressHudMaskType::Black);
}

// Pairs a mask with the number of the two test taps expected to reach the button.
struct MaskCase {
    ProgressHudMaskType mask;
    int tapsReachingTheButton;
};

class ProgressHudMaskTest : public ProgressHudTest,
                            public ::testing::WithParamInterface<MaskCase> {};

// Touch 1 lands on the button's middle (195, 330); touch 2 lands on the HUD card. After dismissal
// a driver tap must reach the button, adding exactly one.
TEST_P(ProgressHudMaskTest, BlockingMasksSwallowTapsMeantForTheScreen) {
    lumora::testing::UiTestDriver driver(*host);
    ProgressHud::setDefaultMaskType(GetParam().mask);
    ProgressHud::show("Please wait");
    host->touchDown(1, {195, 330});
    host->touchUp(1, {195, 330});
    // The card in the middle of the window swallows taps as well.
    host->touchDown(2, {195, 422});
    host->touchUp(2, {195, 422});
    EXPECT_EQ(taps, GetParam().tapsReachingTheButton);

    ProgressHud::dismiss();
    ASSERT_TRUE(driver.tap(button.get()));
    EXPECT_EQ(taps, GetParam().tapsReachingTheButton + 1);
}

// Clear is never instantiated but still gets a name; None reaches the final return through the
// break.
INSTANTIATE_TEST_SUITE_P(Masks, ProgressHudMaskTest,
                         ::testing::Values(MaskCase{ProgressHudMaskType::Gradient, 0},
                                           MaskCase{ProgressHudMaskType::Black, 0},
                                           MaskCase{ProgressHudMaskType::None, 0}),
                         [](const ::testing::TestParamInfo<MaskCase>& info) {
                             switch (info.param.mask) {
                             case ProgressHudMaskType::Gradient:
                                 return std::string("Gradient");
                             case ProgressHudMaskType::Black:
                                 return std::string("Black");
                             case ProgressHudMaskType::Clear:
                                 return std::string("Clear");
                             case ProgressHudMaskType::None:
                                 break;
                             }
                             return std::string("None");
                         });

// A show whose mask is None gets Gradient; reset then also puts the default mask back to Gradient.
TEST_F(ProgressHudTest, AShowWithNoMaskChosenGetsTheGradient) {
    ProgressHud::setDefaultMaskType(ProgressHudMaskType::None);
    ProgressHud::show("Merging..");
    auto* overlay = dynamic_cast<kits::ProgressHudView*>(ProgressHud::overlayView());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->maskType(), ProgressHudMaskType::Gradient);
    ProgressHud::dismiss();
    ProgressHud::reset();
    EXPECT_EQ(ProgressHud::defaultMaskType(), ProgressHudMaskType::Gradient);
}

// useStandardDefaults undoes all three custom settings at once.
TEST_F(ProgressHudTest, StandardDefaultsAreLightFlatAndGradient) {
    ProgressHud::setDefaultStyle(kits::ProgressHudStyle::Dark);
    ProgressHud::setDefaultAnimationType(kits::ProgressHudAnimationType::Native);
    ProgressHud::setDefaultMaskType(ProgressHudMaskType::Black);
    ProgressHud::useStandardDefaults();
    EXPECT_EQ(ProgressHud::defaultStyle(), kits::ProgressHudStyle::Light);
    EXPECT_EQ(ProgressHud::defaultAnimationType(), kits::ProgressHudAnimationType::Flat);
    EXPECT_EQ(ProgressHud::defaultMaskType(), ProgressHudMaskType::Gradient);
}

// The worker's show is queued for the main queue, so nothing is visible after join until the main
// run loop is drained.
TEST_F(ProgressHudTest, ShowFromAnotherThreadHappensOnTheMainQueue) {
    std::thread worker([] { ProgressHud::show("Merging.."); });
    worker.join();
    EXPECT_FALSE(ProgressHud::isVisible());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ProgressHud::status(), "Merging..");
}

// Compares renders taken before and after the show: the corner at (5, 5) must come out darker
// under the Black mask, and the point (150, 465) on the card must keep a red value above 200.
TEST_F(ProgressHudTest, IndicatorIsDrawnOverTheScreen) {
    ProgressHud::setDefaultMaskType(ProgressHudMaskType::Black);
    gfx::Image before = host->render(1);
    ProgressHud::show("Please wait");
    gfx::Image shown = host->render(1);
    // The corner is darkened by the mask, the middle is the light card.
    EXPECT_LT(shown.pixel(5, 5).r, before.pixel(5, 5).r);
    EXPECT_GT(shown.pixel(150, 465).r, 200);
}
