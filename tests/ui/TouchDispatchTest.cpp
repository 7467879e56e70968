/*
 * Tests how a window routes touches and key input. A view gets raw touch callbacks until a gesture
 * recognizer on it or on an ancestor begins, which cancels the view's touches. Two recognizers
 * cannot both win unless a delegate allows it, disabled recognizers and views with interaction off
 * are skipped, and text goes to the first responder. TouchLog records callbacks as strings,
 * DragRecognizer moves through recognizer states by horizontal distance, and Scene builds a
 * 300×300 window holding a target view and replays a fixed swipe.
 */
#include "UiTestSupport.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

using namespace lumora;
using State = ui::GestureRecognizer::State;

namespace {
// Records the touches a view gets.
class TouchLog : public ui::View {
public:
    std::vector<std::string> steps;
    void touchesBegan(const ui::Touches&, const ui::Event&) override { steps.push_back("began"); }
    void touchesMoved(const ui::Touches&, const ui::Event&) override { steps.push_back("moved"); }
    void touchesEnded(const ui::Touches&, const ui::Event&) override { steps.push_back("ended"); }
    void touchesCancelled(const ui::Touches&, const ui::Event&) override {
        steps.push_back("cancelled");
    }
};

// Begins once a finger has moved 10 points.
class DragRecognizer : public ui::GestureRecognizer {
public:
    void touchesBegan(const ui::Touches& t, const ui::Event& e) override {
        GestureRecognizer::touchesBegan(t, e);
        // Only the first touch is tracked; its start is the point later moves are measured from.
        start_ = t.front().windowLocation;
    }
    void touchesMoved(const ui::Touches& t, const ui::Event& e) override {
        GestureRecognizer::touchesMoved(t, e);
        double dx = t.front().windowLocation.x - start_.x;
        // The threshold is strict. In the swipe, the move to x 65 gives dx 5 and stays Possible, x
        // 90 gives dx 30 and Begins, and x 120 gives Changed.
        if (state() == State::Possible && dx > 10)
            setState(State::Began);
        else if (state() == State::Began || state() == State::Changed)
            setState(State::Changed);
    }
    // A finger lifted before passing the threshold fails the gesture, so no target is called.
    void touchesEnded(const ui::Touches& t, const ui::Event& e) override {
        GestureRecognizer::touchesEnded(t, e);
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        else if (state() == State::Possible)
            setState(State::Failed);
    }

private:
    gfx::Point start_;
};

struct Answer : ui::GestureRecognizerDelegate {
    bool together = false;
    // Gives the same answer for any pair of recognizers.
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return together;
    }
};

struct Scene {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 300, 300});
    std::shared_ptr<TouchLog> target = std::make_shared<TouchLog>();
    Scene() {
        // The target covers x 50...250 and y 50...250, so every point of the swipe lands on it.
        target->setFrame({50, 50, 200, 200});
        window->addSubview(target);
    }
    // Down at 60, three moves and up at 120, so a DragRecognizer calls its targets three times:
    // Began, Changed, Ended.
    void swipe() {
        window->touchDown(1, {60, 100});
        window->touchMove(1, {65, 100});
        window->touchMove(1, {90, 100});
        window->touchMove(1, {120, 100});
        window->touchUp(1, {120, 100});
    }
};
} // namespace

class TouchDispatch : public UiTest {};

TEST_F(TouchDispatch, ViewGetsTouchesWhenNoRecogniserClaimsThem) {
    Scene scene;
    scene.window->touchDown(1, {60, 60});
    scene.window->touchUp(1, {60, 60});
    EXPECT_EQ(scene.target->steps, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(TouchDispatch, RecognisedGestureCancelsTheViewsTouches) {
    Scene scene;
    auto drag = std::make_shared<DragRecognizer>();
    std::vector<State> seen;
    drag->addTarget([&](ui::GestureRecognizer& g) { seen.push_back(g.state()); });
    scene.window->addGestureRecognizer(drag); // on an ancestor of the touched view
    scene.swipe();
    // The view sees only the move to 65, made before the drag began at 90; after that it is
    // cancelled and gets nothing more.
    EXPECT_EQ(scene.target->steps, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(seen, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(drag->state(), State::Possible); // reset for the next gesture
}

TEST_F(TouchDispatch, OnlyOneGestureWinsUnlessTheDelegateAllowsBoth) {
    // Runs the same swipe twice, each time with a fresh scene, once with the delegate refusing and
    // once allowing.
    for (bool together : {false, true}) {
        Scene scene;
        Answer answer;
        answer.together = together;
        auto inner = std::make_shared<DragRecognizer>();
        auto outer = std::make_shared<DragRecognizer>();
        inner->setDelegate(&answer);
        int innerCalls = 0, outerCalls = 0;
        inner->addTarget([&](ui::GestureRecognizer&) { ++innerCalls; });
        outer->addTarget([&](ui::GestureRecognizer&) { ++outerCalls; });
        scene.target->addGestureRecognizer(inner);
        scene.window->addGestureRecognizer(outer);
        scene.swipe();
        // Only inner has the delegate, and inner sits on the deeper view, so it wins in both runs;
        // outer is also called only when the answer allows both.
        EXPECT_EQ(innerCalls, 3) << together;
        EXPECT_EQ(outerCalls, together ? 3 : 0) << together;
    }
}

TEST_F(TouchDispatch, DisabledRecognisersAndViewsWithoutInteractionAreSkipped) {
    Scene scene;
    auto drag = std::make_shared<DragRecognizer>();
    int calls = 0;
    drag->addTarget([&](ui::GestureRecognizer&) { ++calls; });
    drag->setEnabled(false);
    scene.target->addGestureRecognizer(drag);
    scene.swipe();
    EXPECT_EQ(calls, 0);
    // A disabled recognizer does not take the touches, so the view's sequence ends normally.
    EXPECT_EQ(scene.target->steps.back(), "ended");

    scene.target->steps.clear();
    scene.target->setUserInteractionEnabled(false);
    scene.swipe();
    // With interaction off, the target gets no touch callbacks at all.
    EXPECT_TRUE(scene.target->steps.empty());
}

namespace {
// A minimal responder that can become first responder and edits its text byte by byte;
// deleteBackward does nothing on empty text.
class Field : public ui::View {
public:
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override {
        if (!text.empty())
            text.pop_back();
    }
};
} // namespace

TEST_F(TouchDispatch, TextGoesToTheFirstResponder) {
    Scene scene;
    auto field = std::make_shared<Field>();
    scene.target->addSubview(field);
    // Nothing is first responder yet, so this text is lost.
    scene.window->insertText("lost");
    EXPECT_TRUE(field->text.empty());
    ASSERT_TRUE(field->becomeFirstResponder());
    scene.window->insertText("Hey");
    scene.window->pressKey(ui::Key::Backspace);
    scene.window->pressKey(ui::Key::Return);
    // The window turns Backspace into deleteBackward and Return into an inserted newline: "Hey"
    // becomes "He", then "He\n".
    EXPECT_EQ(field->text, "He\n");
    field->removeFromSuperview();
    // Taking the responder out of the tree clears the window's first responder.
    EXPECT_EQ(scene.window->firstResponder(), nullptr);
}
