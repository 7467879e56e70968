/*
 * Tests Button's per-state title, color and images, its default title color, image fitting, and
 * touch tracking inside a Window. Values set for ControlStateNormal are used for states that have
 * no value of their own. The current* reads follow the button's present state. The ButtonTap
 * fixture puts a tagged button in a window with a TouchUpInside target, so touch sequences can be
 * checked through tappedTags.
 */
#include "ui/Button.h"

#include "UiTestSupport.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

namespace ui = lumora::ui;
using lumora::gfx::Color;
using lumora::gfx::Image;

namespace {

// Makes a w by h RGBA image with every byte set to v; the tests tell images apart by their width.
Image solid(int w, int h, std::uint8_t v) {
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4), v);
    return Image::fromPixels(w, h, px);
}

} // namespace

TEST(Button, StateValuesFallBackToNormal) {
    ui::Button button({0, 0, 80, 30});
    button.setTitle(" Reverse ", ui::ControlStateNormal);
    button.setTitleColor(Color::black(), ui::ControlStateNormal);
    button.setImage(solid(10, 10, 10), ui::ControlStateNormal);
    button.setImage(solid(12, 12, 20), ui::ControlStateSelected);

    // No highlighted title was set, so the normal title comes back, spaces included.
    EXPECT_EQ(button.title(ui::ControlStateHighlighted), " Reverse ");
    EXPECT_EQ(button.titleColor(ui::ControlStateSelected), Color::black());
    // The button is in the normal state, so the 10-wide normal image is current.
    EXPECT_EQ(button.currentImage()->size().width, 10);

    button.setSelected(true);
    // Once selected, the 12-wide image set for ControlStateSelected is current.
    EXPECT_EQ(button.currentImage()->size().width, 12);
    // Held down while selected: the selected picture still shows.
    EXPECT_EQ(button.image(ui::ControlStateSelected | ui::ControlStateHighlighted)->size().width,
              12);
    // The image view and title label show the current values.
    EXPECT_EQ(button.imageView()->image()->size().width, 12);
    EXPECT_EQ(button.titleLabel()->text(), " Reverse ");
}

TEST(Button, CustomButtonTitleIsWhiteUntilColored) {
    ui::Button button;
    button.setTitle("A", ui::ControlStateNormal);
    // With no title color set, the title shows white, both as read and on the label.
    EXPECT_EQ(button.currentTitleColor(), Color::white());
    EXPECT_EQ(button.titleLabel()->textColor(), Color::white());
    button.setTitleColor(Color::black(), ui::ControlStateNormal);
    EXPECT_EQ(button.titleLabel()->textColor(), Color::black());
}

TEST(Button, NoValueAnywhereGivesNothing) {
    ui::Button button;
    EXPECT_FALSE(button.currentTitle().has_value());
    EXPECT_FALSE(button.currentImage().has_value());
    EXPECT_FALSE(button.currentBackgroundImage().has_value());
}

TEST(Button, LargePictureIsBroughtWithinTheButton) {
    ui::Button button({0, 0, 59, 78});
    button.setImage(solid(200, 100, 50), ui::ControlStateNormal);
    button.layoutIfNeeded();
    // A 200 by 100 image in a 59 by 78 button gets an image view frame equal to the button's
    // bounds.
    EXPECT_EQ(button.imageView()->frame(), (lumora::gfx::Rect{0, 0, 59, 78}));
}

class ButtonTap : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        // Covers x 100..160 and y 100..140 in window coordinates, so touches at (120,120) land
        // inside.
        button = std::make_shared<ui::Button>(lumora::gfx::Rect{100, 100, 60, 40});
        button->setTag(7);
        // Each delivered TouchUpInside appends the sender's tag, which is 7.
        button->addTarget(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control& sender) { tappedTags.push_back(sender.tag()); });
        window->addSubview(button);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Button> button;
    std::vector<int> tappedTags;
};

TEST_F(ButtonTap, TouchEndingInsideSendsTheAction) {
    window->touchDown(1, {120, 120});
    EXPECT_TRUE(button->isHighlighted());
    // Lifting at a different point that is still inside the button still counts as a tap.
    window->touchUp(1, {125, 118});
    EXPECT_EQ(tappedTags, std::vector<int>{7});
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ButtonTap, TouchDraggedOutsideSendsNothing) {
    window->touchDown(1, {120, 120});
    // Dragging to (220,300), outside the button, drops the highlight; lifting there sends no
    // action.
    window->touchMove(1, {220, 300});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp(1, {220, 300});
    EXPECT_TRUE(tappedTags.empty());
}

TEST_F(ButtonTap, DisabledButtonIgnoresTouches) {
    button->setEnabled(false);
    window->touchDown(1, {120, 120});
    window->touchUp(1, {120, 120});
    EXPECT_TRUE(tappedTags.empty());
}

TEST_F(ButtonTap, TouchGlowShowsOnlyWhileHeld) {
    button->setShowsTouchWhenHighlighted(true);
    auto glowShown = [&] {
        // Treats the first subview that is neither the image view nor the title label as the glow,
        // and reports whether it is visible.
        for (const auto& v : button->subviews())
            if (v.get() != button->imageView() && v.get() != button->titleLabel())
                return !v->isHidden();
        return false;
    };
    EXPECT_FALSE(glowShown());
    window->touchDown(1, {120, 120});
    EXPECT_TRUE(glowShown());
    window->touchUp(1, {120, 120});
    EXPECT_FALSE(glowShown());
}

TEST_F(ButtonTap, ButtonTakenAwayMidTouchWorksWhenItComesBack) {
    window->touchDown(1, {120, 120});
    button->removeFromSuperview();
    window->touchUp(1, {120, 120});
    window->addSubview(button);
    // Removing the button mid-touch must end its tracking, so only the second, complete tap sends
    // the action.
    EXPECT_FALSE(button->isTracking());
    window->touchDown(1, {120, 120});
    window->touchUp(1, {120, 120});
    EXPECT_EQ(tappedTags, std::vector<int>{7});
}
