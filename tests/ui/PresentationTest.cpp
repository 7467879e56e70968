/*
 * Tests modal presentation from the home screen of a PresentingWindow scene. The tests check the
 * ordered lifecycle log, presenter and presented links, when completion callbacks run, that a
 * second presentation is refused, and that a first-responder request made while loading takes
 * effect once the screen is shown. Only the CurrentContext style sends the presenter through its
 * own disappear and appear steps.
 */
#include "UiTestSupport.h"
#include "ui/View.h"

#include <memory>

using namespace lumora;
using ui::ModalPresentationStyle;

class Presentation : public UiTest {};

TEST_F(Presentation, CurrentContextTakesThePresenterAwayAndBringsItBack) {
    PresentingWindow scene;
    auto picker = std::make_shared<RecordingController>("picker", scene.log);
    // With CurrentContext, home logs willDisappear and didDisappear; the next test shows the other
    // styles log no home steps.
    picker->setModalPresentationStyle(ModalPresentationStyle::CurrentContext);
    bool presented = false;
    scene.home->present(picker, true, [&] { presented = true; });
    // The completion does not run inside present; it runs only after settle.
    EXPECT_FALSE(presented);
    settle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(*scene.log, (Steps{"picker.didLoad", "home.willDisappear", "picker.willAppear",
                                 "home.didDisappear", "picker.didAppear"}));
    EXPECT_EQ(scene.home->presentedViewController(), picker.get());
    EXPECT_EQ(picker->presentingViewController(), scene.home.get());
    // The presented view is placed in the scene's window.
    EXPECT_EQ(picker->view()->window(), scene.window.get());

    scene.log->clear();
    bool dismissed = false;
    // Dismissal is started from the presented screen itself, and its completion also waits for
    // settle.
    picker->dismiss(true, [&] { dismissed = true; });
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*scene.log, (Steps{"picker.willDisappear", "home.willAppear", "picker.didDisappear",
                                 "home.didAppear"}));
    EXPECT_EQ(scene.home->presentedViewController(), nullptr);
    // After dismissal, the picker's view is removed from the hierarchy.
    EXPECT_EQ(picker->view()->superview(), nullptr);
}

TEST_F(Presentation, OtherStylesLeaveThePresenterAlone) {
    // Each style gets a fresh scene, so each log holds only that presentation's five steps.
    for (auto style : {ModalPresentationStyle::Automatic, ModalPresentationStyle::FullScreen}) {
        PresentingWindow scene;
        auto player = std::make_shared<RecordingController>("player", scene.log);
        player->setModalPresentationStyle(style);
        scene.home->present(player, false);
        settle();
        // Calling dismiss on the presenter dismisses what it presented; the log shows the player's
        // disappear steps.
        scene.home->dismiss(false);
        settle();
        EXPECT_EQ(*scene.log, (Steps{"player.didLoad", "player.willAppear", "player.didAppear",
                                     "player.willDisappear", "player.didDisappear"}));
    }
}

TEST_F(Presentation, CompletionOfDismissalMayPresentAgain) {
    PresentingWindow scene;
    auto first = std::make_shared<RecordingController>("first", scene.log);
    auto second = std::make_shared<RecordingController>("second", scene.log);
    scene.home->present(first, true);
    settle();
    // A new presentation made from inside the dismissal completion is accepted, so by then home no
    // longer counts as presenting.
    first->dismiss(true, [&] { scene.home->present(second, true); });
    settle();
    EXPECT_EQ(scene.home->presentedViewController(), second.get());
}

TEST_F(Presentation, PresentingOverAPresentingScreenIsRefused) {
    PresentingWindow scene;
    auto first = std::make_shared<RecordingController>("first", scene.log);
    auto second = std::make_shared<RecordingController>("second", scene.log);
    scene.home->present(first, false);
    // Home already presents first, even though nothing has settled yet, so this call is ignored
    // and second's view is never loaded.
    scene.home->present(second, false);
    settle();
    EXPECT_EQ(scene.home->presentedViewController(), first.get());
    EXPECT_FALSE(second->isViewLoaded());
}

namespace {
class Field : public ui::View {
public:
    // Allows the field to take first responder.
    bool canBecomeFirstResponder() const override { return true; }
};

class TypingScreen : public ui::ViewController {
public:
    std::shared_ptr<Field> field = std::make_shared<Field>();
    void viewDidLoad() override {
        view()->addSubview(field);
        // The window is checked later, after presenting, not at this call.
        field->becomeFirstResponder(); // not in a window yet
    }
};
} // namespace

TEST_F(Presentation, AFieldAskedToTakeTheKeyboardWhileLoadingGetsItOnceShown) {
    PresentingWindow scene;
    auto typing = std::make_shared<TypingScreen>();
    // loadViewIfNeeded runs viewDidLoad now, outside any window, so the field's request cannot
    // take effect yet.
    typing->loadViewIfNeeded();
    EXPECT_FALSE(typing->field->isFirstResponder());
    scene.home->present(typing, false);
    // Right after a non-animated present, with no settle, the deferred request has been honoured
    // and the window reports the field as first responder.
    EXPECT_TRUE(typing->field->isFirstResponder());
    EXPECT_EQ(scene.window->firstResponder(), typing->field.get());
}
