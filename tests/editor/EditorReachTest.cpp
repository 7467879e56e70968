#include "EditorTestSupport.h"
#include "host/HeadlessHost.h"
#include "media/Player.h"
#include "player/PlayerView.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Slider.h"
#include "ui/Window.h"

using namespace lumora;

namespace {

// The editor on screen, driven by touches as a user would.
class EditorReachTest : public EditorOnScreenTest {
protected:
    void open() { pushEditor(writeClip("clip.mov", false)); }

    // The control's centre is on screen and no other view takes its touch.
    bool reachable(ui::View* control, std::optional<gfx::Point> at = {}) {
        gfx::Point center =
            control->convertPointTo(at.value_or(control->bounds().center()), nullptr);
        ui::View* hit = host.window().hitTest(center);
        return hit && (hit == control || hit->isDescendant(control));
    }
};

TEST_F(EditorReachTest, PanelsWithoutAToolOpenFromTheFooterAndCloseAgain) {
    open();
    lumora::testing::UiTestDriver driver(host);
    // The overlay panel's slider shows nothing on a video: no button for it.
    EXPECT_EQ(driver.find("editor.open.overlayPanel"), nullptr);
    struct Case {
        const char* open;
        ui::LayoutConstraint* constraint;
        const char* close;
    };
    for (const Case& c : {Case{"editor.open.framePanel", editor->frameViewBottomConstraint,
                               "editor.framePanel.Done"},
                          Case{"editor.open.adjustPanel", editor->adjustViewBottomConstraint,
                               "editor.adjustPanel.Cancel"}}) {
        SCOPED_TRACE(c.open);
        ASSERT_TRUE(driver.tap(c.open));
        foundation::RunLoop::main().advance(1);
        EXPECT_EQ(c.constraint->constant(), 0);
        ASSERT_TRUE(driver.tap(c.close));
        foundation::RunLoop::main().advance(1);
        EXPECT_EQ(c.constraint->constant(), 300);
    }
}

TEST_F(EditorReachTest, PreviewControlsStayUsableAfterGesturesOnTheVideo) {
    open();
    lumora::testing::UiTestDriver driver(host);
    // The play button and the start of the scrubber.
    ui::Slider* scrubber = editor->vcPlayer->scrubber();
    // Nothing on the video takes a pan or a pinch: the preview stays put.
    for (gfx::Point drag :
         {gfx::Point{0, 400}, gfx::Point{0, -900}, gfx::Point{600, 0}, gfx::Point{-600, 200}}) {
        SCOPED_TRACE(drag.x + drag.y);
        EXPECT_FALSE(driver.pan(driver.find("player.video"), drag));
        foundation::RunLoop::main().advance(1);
        EXPECT_TRUE(reachable(editor->vcPlayer->playPauseButton()));
        EXPECT_TRUE(reachable(scrubber, gfx::Point{22, scrubber->bounds().midY()}));
    }
    EXPECT_FALSE(driver.pinch(driver.find("player.video"), 2.5));
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(reachable(editor->vcPlayer->playPauseButton()));
    EXPECT_TRUE(reachable(scrubber, gfx::Point{22, scrubber->bounds().midY()}));
    // The play button still answers, and Back is never covered.
    float rate = editor->player->rate();
    ASSERT_TRUE(driver.tap("player.playPause"));
    EXPECT_NE(editor->player->rate(), rate);
    EXPECT_TRUE(reachable(driver.find("editor.back")));

    // The overlay panel's Done centres the preview, and its controls stay
    // usable there too.
    editor->overlayDone(nullptr);
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(reachable(editor->vcPlayer->playPauseButton()));
    EXPECT_TRUE(reachable(scrubber, gfx::Point{22, scrubber->bounds().midY()}));
}

} // namespace
