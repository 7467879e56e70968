/*
 * Tests the alert controller, which is built from an optional title, an optional message and a
 * list of actions. The tests cover what it stores, how its view lays out buttons, and what a tap
 * on a button does. Each alert is made with AlertController::make and given actions through
 * addAction. Its view is laid out before any AlertView frames are read. Presented cases go through
 * a PresentingWindow scene and call settle() so that presentation and dismissal finish before the
 * checks.
 */
#include "UiTestSupport.h"
#include "gfx/Image.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Renderer.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

using namespace lumora;
using ui::ModalPresentationStyle;

namespace {

// Builds the alert shared by two tests: an empty title and two actions. Only the first action has
// a handler, and it records the tapped action's title in calls, so calls must outlive the alert.
std::shared_ptr<ui::AlertController> saveAlert(std::vector<std::string>& calls) {
    auto alert = ui::AlertController::make("", "Video saved to your photos.");
    alert->addAction({"OK", ui::AlertActionStyle::Default,
                      [&calls](const ui::AlertAction& a) { calls.push_back(*a.title); }});
    // A null handler is accepted; tapping this action would record nothing.
    alert->addAction({"Share", ui::AlertActionStyle::Default, nullptr});
    return alert;
}
} // namespace

class Alert : public UiTest {};

TEST_F(Alert, KeepsTitleMessageAndActionsAsGiven) {
    std::vector<std::string> calls;
    auto alert = saveAlert(calls);
    ASSERT_TRUE(alert->title().has_value());
    // An empty string is kept as a present title, distinct from the std::nullopt title below.
    EXPECT_EQ(*alert->title(), ""); // empty, not absent
    EXPECT_EQ(alert->message(), "Video saved to your photos.");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1].title, "Share");
    auto untitled = ui::AlertController::make(std::nullopt, std::nullopt);
    EXPECT_FALSE(untitled->title().has_value());
    EXPECT_FALSE(untitled->message().has_value());
}

TEST_F(Alert, EmptyTitleTakesALineWhereNoTitleTakesNone) {
    auto withEmpty = ui::AlertController::make("", "Message");
    auto withNone = ui::AlertController::make(std::nullopt, "Message");
    // Both alerts get one identical action and a layout pass, so the title is the only difference
    // in card height.
    for (auto& alert : {withEmpty, withNone}) {
        alert->addAction({"OK", ui::AlertActionStyle::Default, nullptr});
        alert->view()->layoutIfNeeded();
    }
    auto height = [](ui::AlertController& a) {
        return static_cast<ui::AlertView*>(a.view())->cardFrame().height();
    };
    // The empty title still reserves a title line, so its card is taller than the card with no
    // title.
    EXPECT_GT(height(*withEmpty), height(*withNone));
}

TEST_F(Alert, TappingAButtonDismissesThenCallsTheHandler) {
    PresentingWindow scene;
    std::vector<std::string> calls;
    // Starts true, so the check below fails if the handler never runs.
    bool stillPresentedWhenCalled = true;
    auto alert = ui::AlertController::make("Settings", "Allow access to your photos.");
    for (std::string title : {"Cancel", "Settings", "Later"})
        alert->addAction({title, ui::AlertActionStyle::Default, [&](const ui::AlertAction& a) {
                              calls.push_back(*a.title);
                              // Records whether the presenter still shows a presented controller
                              // at the moment the handler runs.
                              stillPresentedWhenCalled =
                                  scene.home->presentedViewController() != nullptr;
                          }});
    scene.home->present(alert, true);
    // Lets the presentation finish before layout and hit testing.
    settle();
    scene.window->layoutIfNeeded();
    auto* view = static_cast<ui::AlertView*>(alert->view());
    ASSERT_EQ(view->buttonFrames().size(), 3u);
    EXPECT_GT(view->buttonFrames()[1].y(), view->buttonFrames()[0].y()); // three stack
    // Button frames are in the alert view's coordinates; converting to nullptr gives the point
    // used for the window's touch calls.
    gfx::Point settings = view->convertPointTo(view->buttonFrames()[1].center(), nullptr);
    scene.window->touchDown(1, settings);
    scene.window->touchUp(1, settings);
    // The handler waits for the dismissal to complete, so nothing is recorded right after touchUp.
    EXPECT_TRUE(calls.empty()); // not before the alert has gone
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"Settings"}));
    EXPECT_FALSE(stillPresentedWhenCalled);
    // After dismissal the alert view is detached from any superview.
    EXPECT_EQ(alert->view()->superview(), nullptr);

    // Index 0 still has a handler, so a second entry in calls would mean the used alert ran it
    // again.
    alert->triggerAction(0); // a used alert does nothing more
    settle();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Alert, TwoActionsSitSideBySide) {
    std::vector<std::string> calls;
    auto alert = saveAlert(calls);
    alert->view()->layoutIfNeeded();
    auto* view = static_cast<ui::AlertView*>(alert->view());
    ASSERT_EQ(view->buttonFrames().size(), 2u);
    EXPECT_EQ(view->buttonFrames()[0].y(), view->buttonFrames()[1].y());
    EXPECT_LT(view->buttonFrames()[0].x(), view->buttonFrames()[1].x());
}

TEST_F(Alert, TwoActionsStackWhenATitleWouldNotFitHalfTheRow) {
    auto alert = ui::AlertController::make("Settings", "Allow access");
    // This long title cannot fit in half the button row, so both buttons are stacked, with equal x
    // and the second one lower.
    alert->addAction({"Open Settings on this computer", ui::AlertActionStyle::Default, {}});
    alert->addAction({"Cancel", ui::AlertActionStyle::Default, {}});
    alert->view()->layoutIfNeeded();
    auto* view = static_cast<ui::AlertView*>(alert->view());
    ASSERT_EQ(view->buttonFrames().size(), 2u);
    EXPECT_GT(view->buttonFrames()[1].y(), view->buttonFrames()[0].y());
    EXPECT_EQ(view->buttonFrames()[0].x(), view->buttonFrames()[1].x());
}

TEST_F(Alert, AnAlertLeavesThePresenterAloneEvenInCurrentContextStyle) {
    PresentingWindow scene;
    auto alert =
        ui::AlertController::make("Settings", "Allow access", ui::AlertController::Style::Alert);
    // CurrentContext is set to check that an Alert-style controller still leaves the presenter
    // alone: nothing reaches scene.log through present and dismiss.
    alert->setModalPresentationStyle(ModalPresentationStyle::CurrentContext);
    alert->addAction({"OK", ui::AlertActionStyle::Default, nullptr});
    scene.home->present(alert, true);
    settle();
    alert->triggerAction(0);
    settle();
    EXPECT_TRUE(scene.log->empty());
}
