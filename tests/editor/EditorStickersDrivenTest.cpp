/*
 * Drives stickers and texts on a shown editor through touches from the UI test driver. The open
 * helper pushes the editor with a tool tag, waits until the object strips are built, checks that
 * the app's resources are present and lets one queue turn pass. Tests tap strip rows to place
 * stickers, then drag, select and close them with the close handle. Others type a text, reopen it
 * with a double tap and style it through the colour, font and opacity controls.
 */
#include "OverlayObjectsSupport.h"
#include "common/NameTables.h"
#include "editor/EditorFlags.h"
#include "editor/EditorTool.h"
#include "host/HeadlessHost.h"
#include "kits/StickerHandleView.h"
#include "kits/StickerView.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#include <cmath>

using namespace lumora;

namespace {

// Stickers and texts placed, moved, edited and styled by touches alone.
class EditorStickersDrivenTest : public EditorOnScreenTest {
protected:
    // The placement flags are cleared both before and after each test, so a flag set in one test
    // never shows in the next.
    void SetUp() override {
        EditorTest::SetUp();
        overlay_objects::clearPlacementFlags();
    }
    void TearDown() override {
        overlay_objects::clearPlacementFlags();
        EditorTest::TearDown();
    }

    // The tests pass 4 to open on the sticker strip and 5 to open straight into text entry.
    void open(int btnTag) {
        pushEditor(writeClip("clip.mov", false), btnTag);
        ASSERT_TRUE(pumpUntil([&] { return overlay_objects::objectStripsBuilt(*editor); }));
        ASSERT_TRUE(overlay_objects::appResourcesPresent());
        foundation::RunLoop::main().advance(1);
    }

    // at() throws std::out_of_range when the strip has fewer rows than index + 1.
    static ui::View* row(ui::ScrollView& strip, size_t index) {
        return strip.subviews().at(index).get();
    }
};

TEST_F(EditorStickersDrivenTest, StickersArePlacedMovedSelectedAndClosedByTouch) {
    open(4);
    lumora::testing::UiTestDriver driver(host);
    // Tapping the first row places exactly one sticker.
    ASSERT_TRUE(driver.tap(row(*editor->stickerScrollView, 0)));
    ASSERT_EQ(editor->allStickerView.size(), 1u);
    auto first = editor->allStickerView[0];
    gfx::Point placed = first->center();
    // A drag of -120 in x moves the centre 120 points left and leaves y in place, within one
    // point.
    ASSERT_TRUE(driver.drag(first.get(), {-120, 0}));
    EXPECT_NEAR(first->center().x, placed.x - 120, 1);
    EXPECT_NEAR(first->center().y, placed.y, 1);

    ASSERT_TRUE(driver.tap(row(*editor->stickerScrollView, 1)));
    ASSERT_EQ(editor->allStickerView.size(), 2u);
    auto second = editor->allStickerView[1];
    // The newest sticker takes the selection, and the previous one loses its handles.
    EXPECT_EQ(editor->selectedStickerView(), second);
    EXPECT_FALSE(first->editingHandlesShown());

    ASSERT_TRUE(driver.tap(first.get()));
    EXPECT_EQ(editor->selectedStickerView(), first);
    EXPECT_TRUE(first->editingHandlesShown());
    EXPECT_FALSE(second->editingHandlesShown());

    // Only the editor holds it now: closing it frees it.
    std::weak_ptr<kits::StickerView> closed = first;
    // The handle's address is taken before the reset, while first still reaches it. Afterwards it
    // stays valid only as long as the sticker does.
    ui::View* closeHandle = &first->handleView(kits::StickerHandle::Close);
    first.reset();
    ASSERT_TRUE(driver.tap(closeHandle));
    EXPECT_TRUE(closed.expired());
    // Only the second sticker is left, and closing leaves nothing selected until the next tap.
    EXPECT_EQ(editor->allStickerView, (std::vector{second}));
    EXPECT_FALSE(editor->selectedStickerView());
    EXPECT_TRUE(driver.tap(second.get()));
    EXPECT_EQ(editor->selectedStickerView(), second);
}

TEST_F(EditorStickersDrivenTest, TextIsTypedEditedByDoubleTapAndStyled) {
    open(5);
    lumora::testing::UiTestDriver driver(host);
    // Tag 5 opens the text entry with the keyboard focused, so typed keys go straight into it.
    driver.typeText("Hello");
    ASSERT_TRUE(driver.tap("editor.textEntry.Done"));
    ASSERT_EQ(editor->allTxtStickerView.size(), 1u);
    auto text = editor->allTxtStickerView[0];
    auto* label = dynamic_cast<ui::Label*>(text->contentView().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Hello");
    foundation::RunLoop::main().advance(1);
    // After Done, the text adjust panel is shown with a constant of 0 once a turn has passed.
    EXPECT_EQ(editor->textAdjustViewBottomConstraint->constant(), 0);

    // Two quick taps open the entry on the text.
    ASSERT_TRUE(driver.tap(text.get()));
    ASSERT_TRUE(driver.tap(text.get()));
    ASSERT_FALSE(editor->textView->isHidden());
    EXPECT_FALSE(editor->isTextNew);
    EXPECT_EQ(editor->textBox->text(), "Hello");
    ASSERT_TRUE(editor->textBox->isFirstResponder());
    // Backspace removes the final "o" and "!" is appended, so the text becomes "Hell!".
    driver.pressKey(ui::Key::Backspace);
    driver.typeText("!");
    ASSERT_TRUE(driver.tap("editor.textEntry.Done"));
    EXPECT_EQ(label->text(), "Hell!");
    // Editing the text changes the existing object rather than adding one.
    EXPECT_EQ(editor->allStickerView.size(), 1u);

    ASSERT_TRUE(driver.tap(row(*editor->colorScrollView, 0)));
    // Colour row 0 is opaque black.
    EXPECT_EQ(label->textColor(), (gfx::Color{0, 0, 0, 1}));
    ASSERT_TRUE(driver.tap(row(*editor->fontScrollView, 2)));
    EXPECT_EQ(label->font().name(), editor->fontArr[2]);
    // Choosing a font row changes the face but keeps the point size at 50.
    EXPECT_EQ(label->font().pointSize(), 50);
    ui::Slider* opacity = editor->mainSlider;
    // The driver drags from the middle, so the thumb starts there.
    opacity->setValue(0.5f);
    // Dragging left by the slider's full width lowers the value from 0.5, and the label's alpha
    // follows it exactly.
    ASSERT_TRUE(driver.drag(opacity, {-opacity->bounds().width(), 0}));
    EXPECT_LT(label->alpha(), 0.5);
    EXPECT_EQ(label->alpha(), opacity->value());
}

} // namespace
