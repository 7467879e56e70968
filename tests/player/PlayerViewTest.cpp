/*
 * Tests PlayerView through a headless host and a UI test driver, with time moved on by a manual
 * clock. SetUp writes a 1 s clip of 10 pictures, each with its index drawn into it. It then puts a
 * PlayerView in the window, gives it a player for that clip, and counts the item's play-to-end
 * notifications. The tests check that the play/pause button title follows the player's rate,
 * whoever changes it, and that the button stops following a player the view has let go. They also
 * cover what the view shows at the end and when playing again from the start.
 */
#include "player/PlayerView.h"

#include "foundation/NotificationCenter.h"
#include "host/HeadlessHost.h"
#include "media/PixelBuffer.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/VideoFrameView.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/UiTest.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using lumora::testing::UiTest;

using namespace lumora;
using foundation::RunLoop;
namespace fx = lumora::testing;

namespace {

// The index the fixture drew into the picture the view shows; -1 for none.
int indexShown(const player::VideoFrameView& view) {
    auto image = view.currentFrame();
    if (!image)
        return -1;
    return fx::readFrameIndex(*image);
}

} // namespace

class PlayerViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(10, 1, 10); // 1 s at 10 pictures a second
        url = folder.url("clip.mov");
        ASSERT_FALSE(fx::writeVideo(url, fixture));
        host = std::make_unique<host::HeadlessHost>();
        driver = std::make_unique<fx::UiTestDriver>(*host);
        view = std::make_shared<player::PlayerView>(gfx::Rect{0, 100, 320, 180});
        host->window().addSubview(view);
        item = media::PlayerItem::make(url);
        player = media::Player::make(item);
        view->setPlayer(player);
        // The counter lives in a shared_ptr captured by the observer, so the callback never refers
        // to the fixture object itself.
        ends = std::make_shared<int>(0);
        endToken = foundation::NotificationCenter::defaultCenter().addObserver(
            media::PlayerItem::didPlayToEndTimeNotification, item.get(),
            foundation::DeliveryMode::PostingThread,
            [count = ends](const foundation::Notification&) { ++*count; });
    }
    void TearDown() override {
        // The observer is removed first, so no notification can reach the counter while the view,
        // player and host are released.
        foundation::NotificationCenter::defaultCenter().removeObserver(endToken);
        view.reset();
        player.reset();
        driver.reset();
        host.reset();
        UiTest::TearDown();
    }

    // Moves the manual clock on in frame-sized steps, letting the decoder
    // keep up.
    void playFor(double seconds) { fx::advanceInFrames(seconds); }
    // An empty string stands for a button with no title.
    std::string title() const { return view->playPauseButton()->currentTitle().value_or(""); }

    fx::TestSandbox folder;
    foundation::Url url;
    std::unique_ptr<host::HeadlessHost> host;
    std::unique_ptr<fx::UiTestDriver> driver;
    std::shared_ptr<player::PlayerView> view;
    std::shared_ptr<media::PlayerItem> item;
    std::shared_ptr<media::Player> player;
    std::shared_ptr<int> ends;
    foundation::ObserverToken endToken;
};

TEST_F(PlayerViewTest, PlayingToTheEndTurnsTheButtonBackToPlay) {
    EXPECT_EQ(title(), "Play");
    ASSERT_TRUE(driver->tap(view->playPauseButton()));
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(title(), "Pause");
    // Half the clip in, it is still playing.
    playFor(0.5);
    EXPECT_EQ(title(), "Pause");
    // By now 1.5 s have passed on a 1 s clip. Exactly one end notification is expected, the player
    // stops at its duration, and the last picture, index 9, stays shown.
    playFor(1);
    EXPECT_EQ(*ends, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(player->currentTime(), item->duration());
    EXPECT_EQ(indexShown(*view->frameView()), 9);
    EXPECT_EQ(title(), "Play");
}

TEST_F(PlayerViewTest, TheButtonFollowsWhoeverPlaysOrPausesThePlayer) {
    struct Step {
        const char* what;
        std::function<void()> run;
        const char* title;
    };
    auto other = media::Player::make(url);
    std::vector<Step> steps = {
        {"play from outside", [&] { player->play(); }, "Pause"},
        {"pause from outside", [&] { player->pause(); }, "Play"},
        {"rate set from outside", [&] { player->setRate(1); }, "Pause"},
        {"a screen going away pauses it", [&] { player->setRate(0); }, "Play"},
        {"the button plays it", [&] { driver->tap(view->playPauseButton()); }, "Pause"},
        {"the button pauses it", [&] { driver->tap(view->playPauseButton()); }, "Play"},
        // After a change of player only the new one counts.
        {"another player shown", [&] { view->setPlayer(other); }, "Play"},
        {"the old one plays", [&] { player->play(); }, "Play"},
        {"the new one plays", [&] { other->play(); }, "Pause"},
        {"the old one pauses", [&] { player->pause(); }, "Pause"},
        {"the new one pauses", [&] { other->pause(); }, "Play"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(title(), step.title);
    }
    // A view that has gone hears nothing more of its player.
    view->removeFromSuperview();
    std::weak_ptr<player::PlayerView> gone = view;
    view.reset();
    EXPECT_TRUE(gone.expired());
    other->play();
    other->pause();
    EXPECT_EQ(other->rate(), 0);
}

TEST_F(PlayerViewTest, TappingPlayAtTheEndPlaysAgainFromTheStart) {
    ASSERT_TRUE(driver->tap(view->playPauseButton()));
    playFor(1.5);
    ASSERT_EQ(*ends, 1);
    ASSERT_EQ(title(), "Play");
    ASSERT_EQ(indexShown(*view->frameView()), 9);

    ASSERT_TRUE(driver->tap(view->playPauseButton()));
    EXPECT_EQ(title(), "Pause");
    EXPECT_EQ(player->rate(), 1);
    // Tapping at the end seeks back to zero before playing.
    EXPECT_EQ(player->currentTime(), media::Time::zero());
    // The first picture comes back before the clock moves on.
    ASSERT_TRUE(fx::pumpUntil([&] { return indexShown(*view->frameView()) == 0; }));
    EXPECT_LT(view->scrubber()->value(), 0.01f);

    // After 0.35 s the shown picture is index 3 (0.3 s to 0.4 s). The scrubber is expected at 0.3,
    // the picture's time over the 1 s clip, rather than the clock's 0.35.
    playFor(0.35);
    EXPECT_NEAR(player->currentTime().seconds(), 0.35, 0.04);
    EXPECT_EQ(indexShown(*view->frameView()), 3);
    EXPECT_NEAR(view->scrubber()->value(), 0.3, 0.01);
    EXPECT_EQ(title(), "Pause");

    // Running past the end again brings a second end notification and the title back to Play.
    playFor(1);
    EXPECT_EQ(*ends, 2);
    EXPECT_EQ(title(), "Play");
    EXPECT_EQ(indexShown(*view->frameView()), 9);
}
