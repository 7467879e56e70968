/*
 * Tests presentAlert. It presents an alert controller over a view controller with a title, a
 * message and one default-style button per title entry, and a button runs its handler, if it has
 * one, when tapped. The fixture shows a plain view controller in a headless host that runs on a
 * manual clock. `settle` advances the main run loop so that presentation and dismissal finish
 * before each check. `shown` returns the alert on screen, or null.
 */
#include "common/PresentAlert.h"

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct PresentAlertFixture : testing::Test {
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::unique_ptr<host::HeadlessHost> host;
    // The alerts outlive the animations that take them away, so none is
    // destroyed from inside the animator's bookkeeping.
    std::vector<std::shared_ptr<ui::Responder>> alerts;

    void SetUp() override {
        // With the manual clock, animations move only when `settle` advances the run loop, so each
        // step is deterministic.
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        host = std::make_unique<host::HeadlessHost>();
        host->show(screen);
        settle();
    }
    // The order matters: settle, destroy the host, settle again, and only then switch back to the
    // real clock.
    void TearDown() override {
        // Let every animation end while the manual clock still runs them.
        settle();
        host.reset();
        settle();
        foundation::Clock::useReal();
    }
    static void settle() { foundation::RunLoop::main().advance(1); }

    // dynamic_cast gives null both when nothing is presented and when the presented controller is
    // not an alert, and tests use null to mean the alert was dismissed.
    ui::AlertController* shown() {
        auto* alert = dynamic_cast<ui::AlertController*>(screen->presentedViewController());
        if (alert)
            alerts.push_back(alert->shared_from_this());
        return alert;
    }
};

using PresentAlert = PresentAlertFixture;

// Three titles with an absent middle one give three buttons, the middle one untitled. Tapping
// index 2 runs only its handler, which records "Third", and dismisses the alert.
TEST_F(PresentAlert, ShowsTheTitleMessageAndOneDefaultButtonPerTitle) {
    std::vector<std::string> tapped;
    presentAlert(*screen, "Saved !", "Video saved to gallery.", {"Okay", std::nullopt, "Third"},
                 {[&](const ui::AlertAction& action) { tapped.push_back(*action.title); }, nullptr,
                  [&](const ui::AlertAction& action) { tapped.push_back(*action.title); }});
    settle();
    ui::AlertController* alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::optional<std::string>("Saved !"));
    EXPECT_EQ(alert->message(), std::optional<std::string>("Video saved to gallery."));
    EXPECT_EQ(alert->preferredStyle(), ui::AlertController::Style::Alert);
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[0].title, std::optional<std::string>("Okay"));
    // An absent title entry gives a button without a title.
    EXPECT_EQ(alert->actions()[1].title, std::nullopt);
    for (const auto& action : alert->actions())
        EXPECT_EQ(action.style, ui::AlertActionStyle::Default);
    alert->triggerAction(2);
    settle();
    EXPECT_EQ(tapped, std::vector<std::string>{"Third"});
    EXPECT_EQ(shown(), nullptr);
}

// An absent title stays nullopt, while "" stays an empty title. The first alert is tapped away
// before the second is presented over the same screen.
TEST_F(PresentAlert, KeepsAnAbsentTitleApartFromAnEmptyOne) {
    presentAlert(*screen, std::nullopt, "Only the message", {"OK"}, {nullptr});
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), std::nullopt);
    EXPECT_EQ(shown()->message(), std::optional<std::string>("Only the message"));
    shown()->triggerAction(0);
    settle();

    presentAlert(*screen, "", "Photo saved to gallery.", {"Okay"}, {nullptr});
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), std::optional<std::string>(""));
}

// Handlers pair with titles by position. Two titles with one handler leave the second button with
// a null handler, which only dismisses the alert. One title with three handlers keeps just the
// first, so the count rises once.
TEST_F(PresentAlert, ButtonsWithoutAHandlerOnlyCloseAndExtraHandlersAreIgnored) {
    int calls = 0;
    auto count = [&](const ui::AlertAction&) { ++calls; };
    presentAlert(*screen, "Two", std::nullopt, {"A", "B"}, {count});
    settle();
    ASSERT_NE(shown(), nullptr);
    ASSERT_EQ(shown()->actions().size(), 2u);
    EXPECT_FALSE(shown()->actions()[1].handler);
    shown()->triggerAction(1);
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(shown(), nullptr);

    presentAlert(*screen, "One", std::nullopt, {"A"}, {count, count, count});
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->actions().size(), 1u);
    shown()->triggerAction(0);
    settle();
    EXPECT_EQ(calls, 1);
}

} // namespace
