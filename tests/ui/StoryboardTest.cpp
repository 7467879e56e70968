/*
 * Tests a Storyboard that maps identifiers to factory functions. Each instantiate call runs the
 * factory again, links the new screen back to its storyboard and leaves its view unloaded. Unknown
 * identifiers give nullptr, and so does instantiateInitial until an initial scene is set.
 */
#include "ui/Storyboard.h"

#include "ui/ViewController.h"

#include <gtest/gtest.h>
#include <memory>

using namespace lumora;

namespace {
class EditorScreen : public ui::ViewController {};
} // namespace

TEST(Storyboard, InstantiatesScenesByIdentifierAndRemembersItself) {
    ui::Storyboard storyboard;
    int made = 0;
    // The factory counts its calls, so the test can show that each instantiate builds a new
    // screen.
    storyboard.registerScene("BackplayViewController", [&] {
        ++made;
        return std::make_shared<EditorScreen>();
    });
    auto first = storyboard.instantiate("BackplayViewController");
    auto second = storyboard.instantiate("BackplayViewController");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second); // a new screen each time
    EXPECT_EQ(made, 2);
    // The returned pointer really is the factory's EditorScreen subclass.
    EXPECT_NE(dynamic_cast<EditorScreen*>(first.get()), nullptr);
    EXPECT_EQ(first->storyboard(), &storyboard);
    EXPECT_FALSE(first->isViewLoaded()); // the scene is built on first use
}

TEST(Storyboard, UnknownIdentifierGivesNothing) {
    ui::Storyboard storyboard;
    EXPECT_EQ(storyboard.instantiate("MissingController"), nullptr);
    // With no initial scene set, nothing is returned.
    EXPECT_EQ(storyboard.instantiateInitial(), nullptr);
    storyboard.registerScene("Home", [] { return std::make_shared<ui::ViewController>(); });
    storyboard.setInitialScene("Home");
    EXPECT_NE(storyboard.instantiateInitial(), nullptr);
}
