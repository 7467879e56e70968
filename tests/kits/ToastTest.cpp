/*
 * Tests the toast helper, finding the shown toast by its accessibility identifier and stepping the
 * main run loop to move time forward.
 */
#include "kits/Toast.h"

#include "KitsTestSupport.h"
#include "testing/UiTestDriver.h"

using namespace lumora;
using kits::Toast;
using kits::ToastPosition;

class ToastTest : public KitsTest {
protected:
    ui::View* toast() {
        return screen->view()->viewWithAccessibilityIdentifier(Toast::accessibilityIdentifier);
    }
};

TEST_F(ToastTest, GoesAwayByItselfAfterItsDuration) {
    Toast::show(*screen->view(), "Successfully Converted.", 3.0, ToastPosition::Center);
    ASSERT_NE(toast(), nullptr);
    // Still present at 2.9 s and gone once the full 3.0 s have passed.
    foundation::RunLoop::main().advance(2.9);
    EXPECT_NE(toast(), nullptr);
    foundation::RunLoop::main().advance(0.1);
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(ToastTest, SitsAtTheAskedPosition) {
    gfx::Rect area = screen->view()->bounds();
    for (ToastPosition position :
         {ToastPosition::Top, ToastPosition::Center, ToastPosition::Bottom}) {
        Toast::show(*screen->view(), "Long press and drag to arrage videos.", 1.0, position);
        ui::View* shown = toast();
        ASSERT_NE(shown, nullptr);
        gfx::Rect frame = shown->frame();
        EXPECT_NEAR(frame.midX(), area.midX(), 0.5);
        if (position == ToastPosition::Top)
            EXPECT_DOUBLE_EQ(frame.minY(), 10);
        else if (position == ToastPosition::Bottom)
            EXPECT_DOUBLE_EQ(frame.maxY(), area.maxY() - 10);
        else
            EXPECT_NEAR(frame.midY(), area.midY(), 0.5);
        EXPECT_LE(frame.size.width, area.size.width * 0.8 + 0.5);
        // Each toast expires before the next position is tried, so the lookup never finds an
        // earlier one.
        foundation::RunLoop::main().advance(1.0);
        EXPECT_EQ(toast(), nullptr);
    }
}

TEST_F(ToastTest, LetsTapsThrough) {
    lumora::testing::UiTestDriver driver(*host);
    button->setFrame({0, 400, 390, 60});
    Toast::show(*screen->view(), "Successfully Converted.", 3.0, ToastPosition::Center);
    // The button spans y 400 to 460, yet the tap reaches it while the toast is up.
    ASSERT_TRUE(driver.tap(button.get()));
    EXPECT_EQ(taps, 1);
}

TEST_F(ToastTest, NonPositiveDurationShowsNothing) {
    // Zero and negative durations both show nothing, even before the loop runs.
    Toast::show(*screen->view(), "x", 0, ToastPosition::Center);
    Toast::show(*screen->view(), "x", -1, ToastPosition::Center);
    EXPECT_EQ(toast(), nullptr);
}
