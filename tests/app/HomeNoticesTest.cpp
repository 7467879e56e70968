/*
 * Checks two notices the home screen gives, using a headless host on a manual clock. When the
 * photo-access question is refused, the screen shows a toast and presents nothing. When it is
 * asked to extract a soundtrack with no picked video, it logs one line and shows a toast instead
 * of a progress HUD. The fixture resets the shared screen and HUD, then shows the home screen
 * inside a navigation controller. Teardown drops the host, clears the shared prompter and runs the
 * loop before the real clock comes back.
 */
#include "app/HomeViewController.h"
#include "foundation/Clock.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "services/ConsentPrompter.h"
#include "services/PlatformSettings.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/ToastText.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

using lumora::testing::pumpAdvancingUntil;
using lumora::testing::toastText;

using namespace lumora;

namespace {

// Answers the photo-access question with "Don't Allow".
struct RefusingPrompter : services::ConsentPrompter {
    void ask(const std::string&, const std::string&, const std::vector<std::string>&,
             std::function<void(size_t)> answer) override {
        // Calls back before returning, so the answer is already in when `ask` returns.
        answer(0);
    }
};

struct HomeNotices : ::testing::Test {
    std::shared_ptr<HomeViewController> home;
    std::unique_ptr<host::HeadlessHost> host;

    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        kits::ProgressHud::reset();
        home = std::make_shared<HomeViewController>();
        host = std::make_unique<host::HeadlessHost>();
        host->show(std::make_shared<ui::NavigationController>(home));
        // Half a second on the manual clock lets the presentation finish before a test touches the
        // screen.
        foundation::RunLoop::main().advance(0.5);
    }
    void TearDown() override {
        host.reset();
        kits::ProgressHud::reset();
        services::ConsentPrompter::setShared(nullptr);
        // Runs work still queued on the main loop while the manual clock is in use, after the host
        // is gone.
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
    }
};

} // namespace

TEST_F(HomeNotices, TheFirstDontAllowIsToldInAToast) {
    // With "notDetermined" stored, the flow has to ask the prompter instead of deciding from a
    // stored answer.
    services::PlatformSettings::shared().setString(
        services::PlatformSettings::photoLibraryAuthorizationKey, "notDetermined");
    services::ConsentPrompter::setShared(std::make_shared<RefusingPrompter>());
    auto button = std::make_shared<ui::Button>();
    // Tag 6 is the same tag the extraction test below sets on `btnTag`.
    button->setTag(6);
    home->backplayBtn(button.get());
    // Keeps advancing the clock so the toast can appear; the assertion stops the test if it never
    // does.
    ASSERT_TRUE(pumpAdvancingUntil([&] { return toastText(*home->view()).has_value(); }));
    EXPECT_EQ(toastText(*home->view()), std::string("Photo access was not allowed."));
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(HomeNotices, ExtractingWithoutAVideoLogsOneLineAndSaysSo) {
    home->btnTag = 6;
    foundation::LogCapture output;
    // `nullopt` means no video was picked. With `btnTag` 6, the extraction has nothing to work on.
    home->openPickedVideo(std::nullopt);
    foundation::RunLoop::main().advance(0.5);
    // Exactly one line is expected, so a second log line fails the test.
    auto lines = output.waitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no video was picked"), std::string::npos);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_EQ(toastText(*home->view()),
              std::string("The sound of this video could not be extracted."));
}
