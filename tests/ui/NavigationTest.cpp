/*
 * Tests a navigation stack hosted in a window. Each test builds a Stack, which holds one step log
 * shared by every recording screen, a window, a recording root screen and a navigation controller
 * rooted at it. The tests then push, pop, hide the bar or send synthetic touches, and check the
 * logged lifecycle steps, view frames and top screen. Logs are compared as exact ordered lists, so
 * the order in which the controller calls each screen's lifecycle methods is part of what is
 * tested. Animated transitions are checked only after settle().
 */
#include "UiTestSupport.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/View.h"

#include <memory>

using namespace lumora;

namespace {
struct Stack {
    // Every RecordingController writes into this one log, so steps from different screens
    // interleave in a single ordered list.
    std::shared_ptr<Steps> log = std::make_shared<Steps>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<RecordingController> home = std::make_shared<RecordingController>("home", log);
    std::shared_ptr<ui::NavigationController> nav =
        std::make_shared<ui::NavigationController>(home);

    // The constructor makes the stack the window's root and shows it, so the root's load and
    // appear steps are already logged when construction returns.
    Stack() {
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    // A finger dragged from (x0, y) to (x1, y) in steps.
    void drag(double x0, double x1, double y) {
        // Uses touch id 1 and ten evenly spaced moves. For example, drag(5, 300, 400) advances
        // 29.5 points per move and lifts at x 300.
        window->touchDown(1, {x0, y});
        for (int i = 1; i <= 10; ++i)
            window->touchMove(1, {x0 + (x1 - x0) * i / 10, y});
        window->touchUp(1, {x1, y});
    }
};
} // namespace

class Navigation : public UiTest {};

TEST_F(Navigation, RootAppearsWithItsWindow) {
    Stack stack;
    // No settle is needed here: the root's three steps come from construction alone.
    EXPECT_EQ(*stack.log, (Steps{"home.didLoad", "home.willAppear", "home.didAppear"}));
    EXPECT_EQ(stack.home->navigationController(), stack.nav.get());
}

TEST_F(Navigation, PushAndPopRunTheLifeCycleInOrder) {
    Stack stack;
    // Clears the construction steps so that only the push's steps are compared.
    stack.log->clear();
    auto editor = std::make_shared<RecordingController>("editor", stack.log);
    stack.nav->pushViewController(editor, true);
    // The top controller changes at once, before settle, even though the animated steps finish
    // later.
    EXPECT_EQ(stack.nav->topViewController(), editor.get());
    settle();
    // Both "will" steps come before either "did" step, so the two screens' transitions overlap
    // rather than run one after the other.
    EXPECT_EQ(*stack.log, (Steps{"editor.didLoad", "home.willDisappear", "editor.willAppear",
                                 "home.didDisappear", "editor.didAppear"}));
    // Once the push completes, the covered screen's view is taken out of the hierarchy.
    EXPECT_EQ(stack.home->view()->superview(), nullptr);
    // The pushed view starts at y 44, below the bar; the hidden-bar test shows the view filling
    // the whole window when there is no bar.
    EXPECT_EQ(editor->view()->frame(), (gfx::Rect{0, 44, 390, 800}));

    stack.log->clear();
    // Popping returns the controller that was removed.
    auto popped = stack.nav->popViewController(true);
    EXPECT_EQ(popped, editor);
    settle();
    EXPECT_EQ(*stack.log, (Steps{"editor.willDisappear", "home.willAppear", "editor.didDisappear",
                                 "home.didAppear"}));
    EXPECT_EQ(stack.nav->viewControllers().size(), 1u);
    // A popped controller loses its link to the navigation controller.
    EXPECT_EQ(editor->navigationController(), nullptr);
    // With only the root left, pop returns nullptr and changes nothing.
    EXPECT_EQ(stack.nav->popViewController(true), nullptr); // the root stays
}

TEST_F(Navigation, HiddenBarGivesTheScreenTheWholeWindow) {
    Stack stack;
    // After this call, layoutIfNeeded alone, with no settle, is enough for the root to fill the
    // window bounds.
    stack.nav->setNavigationBarHidden(true, false);
    stack.window->layoutIfNeeded();
    EXPECT_EQ(stack.home->view()->frame(), stack.window->bounds());
}

TEST_F(Navigation, SwipeFromTheLeftEdgePopsUnlessDisabled) {
    Stack stack;
    auto editor = std::make_shared<RecordingController>("editor", stack.log);
    stack.nav->pushViewController(editor, false);
    settle();
    // This drag starts at x 200, far from the left edge, so the editor must stay on top.
    stack.drag(200, 390, 400); // not from the edge
    settle();
    EXPECT_EQ(stack.nav->topViewController(), editor.get());

    ASSERT_NE(stack.nav->interactivePopGestureRecognizer(), nullptr);
    // While the recognizer is disabled, a real edge drag from x 5 also leaves the editor in place.
    stack.nav->interactivePopGestureRecognizer()->setEnabled(false);
    stack.drag(5, 300, 400);
    settle();
    EXPECT_EQ(stack.nav->topViewController(), editor.get());

    stack.nav->interactivePopGestureRecognizer()->setEnabled(true);
    // Once re-enabled, the same edge drag pops back to the root.
    stack.drag(5, 300, 400);
    settle();
    EXPECT_EQ(stack.nav->topViewController(), stack.home.get());
}

namespace {
// Records, at the moment viewWillAppear runs, whether the view already belongs to a window.
class WindowCheckingScreen : public ui::ViewController {
public:
    bool hadWindow = false;
    void viewWillAppear(bool) override { hadWindow = view()->window() != nullptr; }
};
} // namespace

TEST_F(Navigation, PushedAndPresentedScreensAreInTheWindowWhenTheyWillAppear) {
    Stack stack;
    auto pushed = std::make_shared<WindowCheckingScreen>();
    stack.nav->pushViewController(pushed, true);
    auto presented = std::make_shared<WindowCheckingScreen>();
    // The presentation is requested on the pushed screen with no settle in between, so both
    // transitions are started back to back.
    pushed->present(presented, true);
    settle();
    EXPECT_TRUE(pushed->hadWindow);
    EXPECT_TRUE(presented->hadWindow);
}

namespace {
// Counts how many touch sequences end normally and how many are cancelled.
class DragLog : public ui::View {
public:
    int cancelled = 0, ended = 0;
    void touchesBegan(const ui::Touches&, const ui::Event&) override {}
    void touchesMoved(const ui::Touches&, const ui::Event&) override {}
    void touchesEnded(const ui::Touches&, const ui::Event&) override { ++ended; }
    void touchesCancelled(const ui::Touches&, const ui::Event&) override { ++cancelled; }
};
} // namespace

// With nothing to pop on the root screen, an edge drag must reach the subview: it ends once and is
// never cancelled.
TEST_F(Navigation, EdgeDragOnTheRootScreenStaysWithItsViews) {
    Stack stack;
    // With the bar hidden, the root view's coordinates match the window's, so y 350 falls inside
    // the strip's 300...400 band.
    stack.nav->setNavigationBarHidden(true);
    auto strip = std::make_shared<DragLog>();
    strip->setFrame({0, 300, 390, 100});
    stack.home->view()->addSubview(strip);
    stack.drag(5, 300, 350);
    EXPECT_EQ(strip->ended, 1);
    EXPECT_EQ(strip->cancelled, 0);
}
