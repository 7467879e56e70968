/*
 * Exercises the editor's sticker and text handlers by calling them directly, without touches. The
 * helpers place a sticker from a strip row, type and commit a text through the entry panel's Done,
 * or build a bare StickerView by hand with the editor as its delegate and add it to the overlay
 * and the lists. The tests check that closing removes an object from both lists and from the
 * selection, and that tags rise across both kinds. They also cover where objects are placed and
 * how they look, selection by tap or move, label sizing, the adjust panel appearing only after a
 * text, and editing a text in place. Placement flags are cleared around every test.
 */
#include "OverlayObjectsSupport.h"
#include "common/NameTables.h"
#include "editor/EditorFlags.h"
#include "gfx/Font.h"
#include "kits/StickerView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <memory>
#include <string>

using namespace lumora;
using overlay_objects::labelOf;

namespace {

class EditorStickersTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        overlay_objects::clearPlacementFlags();
    }
    void TearDown() override {
        overlay_objects::clearPlacementFlags();
        EditorTest::TearDown();
    }

    // The checks use EXPECT rather than ASSERT because gtest's fatal assertions compile only in
    // functions returning void. A failure is recorded and the editor is still returned.
    std::shared_ptr<BackplayViewController> openWithStrips() {
        auto editor = openEditor(writeClip("clip.mov", false), 0);
        EXPECT_TRUE(pumpUntil([&] { return overlay_objects::objectStripsBuilt(*editor); }));
        EXPECT_TRUE(overlay_objects::appResourcesPresent());
        return editor;
    }

    // Returns the last entry of allStickerView, or null when the list is empty. If the tap added
    // nothing to a non-empty list, this is an older sticker.
    static std::shared_ptr<kits::StickerView> tapSticker(BackplayViewController& editor,
                                                         size_t row) {
        editor.stickerButtonTapped(overlay_objects::stripButton(*editor.stickerScrollView, row));
        return editor.allStickerView.empty() ? nullptr : editor.allStickerView.back();
    }

    // Takes the same steps as the entry panel: start entry, fill the box, then press Done. Returns
    // the newest text, or null.
    static std::shared_ptr<kits::StickerView> typeText(BackplayViewController& editor,
                                                       const std::string& text) {
        editor.startTextEntry();
        editor.textBox->setText(text);
        editor.textviewdoneBtn(nullptr);
        return editor.allTxtStickerView.empty() ? nullptr : editor.allTxtStickerView.back();
    }

    // Bypasses the strips with a plain 100 by 100 view that has no tag and no label. It is pushed
    // onto allStickerView, and onto allTxtStickerView as well for a text, so closing can be
    // checked against both lists.
    static std::shared_ptr<kits::StickerView> placeByHand(BackplayViewController& editor,
                                                          bool isText) {
        auto content = std::make_shared<ui::View>(gfx::Rect{0, 0, 100, 100});
        auto sticker = std::make_shared<kits::StickerView>(content);
        sticker->setDelegate(&editor);
        editor.overlayView->addSubview(sticker);
        editor.allStickerView.push_back(sticker);
        if (isText)
            editor.allTxtStickerView.push_back(sticker);
        return sticker;
    }
};

TEST_F(EditorStickersTest, ClosingAnObjectTakesItOutOfTheListsAndTheSelection) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    ASSERT_TRUE(editor->overlayView);
    // Both kinds run in one editor. The lists are cleared at the end of each pass, so the second
    // pass starts empty.
    for (bool isText : {false, true}) {
        SCOPED_TRACE(isText ? "text" : "picture");
        auto kept = placeByHand(*editor, isText);
        auto closed = placeByHand(*editor, isText);
        editor->setSelectedStickerView(closed);
        std::weak_ptr<kits::StickerView> watch = closed;
        // The raw address lets close be called after the test drops its own reference. The expired
        // weak pointer then shows that nothing else keeps the object alive.
        kits::StickerView* closedAddress = closed.get();
        closed.reset();

        // The sticker reports its closing to the editor through the delegate set in placeByHand.
        closedAddress->close();

        EXPECT_TRUE(watch.expired());
        EXPECT_FALSE(editor->selectedStickerView());
        EXPECT_EQ(editor->allStickerView.back(), kept);
        if (isText) {
            EXPECT_EQ(editor->allTxtStickerView.back(), kept);
        }
        EXPECT_EQ(kept->superview(), editor->overlayView.get());
        editor->allStickerView.clear();
        editor->allTxtStickerView.clear();
    }
}

TEST_F(EditorStickersTest, ClosingAnotherObjectKeepsTheSelection) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    auto selected = placeByHand(*editor, true);
    auto other = placeByHand(*editor, false);
    editor->setSelectedStickerView(selected);

    // Closing an unselected picture leaves the selection and the text list untouched.
    other->close();

    EXPECT_EQ(editor->selectedStickerView(), selected);
    EXPECT_EQ(editor->allStickerView.size(), 1u);
    EXPECT_EQ(editor->allTxtStickerView.size(), 1u);
}

// count starts at 1 with nothing placed, and each new object takes the current value and raises
// it. Three objects therefore get tags 1, 2 and 3 and leave count at 4, whether they are pictures
// or texts.
TEST_F(EditorStickersTest, ObjectsTakeRisingTagsWhateverTheirKind) {
    auto editor = openWithStrips();
    auto first = tapSticker(*editor, 0);
    auto second = typeText(*editor, "Hello");
    auto third = tapSticker(*editor, 5);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->tag(), 1);
    EXPECT_EQ(second->tag(), 2);
    EXPECT_EQ(third->tag(), 3);
    EXPECT_EQ(editor->count, 4);
    ASSERT_TRUE(labelOf(*second));
    EXPECT_EQ(labelOf(*second)->text(), "Hello");
    // A picture holds no label under its tag.
    EXPECT_FALSE(labelOf(*first));
    EXPECT_EQ(editor->allStickerView, (std::vector{first, second, third}));
    EXPECT_EQ(editor->allTxtStickerView, (std::vector{second}));
    EXPECT_TRUE(isStickerAdded);
    EXPECT_TRUE(isTextAdded);

    // A closed tag is never handed out again.
    third->close();
    // Tag 3 is gone, but count only rises, so the next sticker gets tag 4.
    EXPECT_EQ(tapSticker(*editor, 1)->tag(), 4);
}

TEST_F(EditorStickersTest, StickerIsPlacedInTheMiddleSelectedAndAlone) {
    auto editor = openWithStrips();
    auto first = tapSticker(*editor, 2);
    ASSERT_TRUE(first);
    EXPECT_FALSE(isTextAdded);
    auto second = tapSticker(*editor, 3);
    ASSERT_TRUE(second);

    // A picture's content is a 100 by 100 aspect-fit image view.
    auto* picture = dynamic_cast<ui::ImageView*>(second->contentView().get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bounds().size, (gfx::Size{100, 100}));
    EXPECT_EQ(picture->contentMode(), ui::ContentMode::AspectFit);
    EXPECT_TRUE(picture->image());
    // New stickers are placed at the overlay's centre, and the overlay clips them and sits topmost
    // in the container.
    EXPECT_EQ(second->center(), editor->overlayView->bounds().center());
    EXPECT_EQ(second->superview(), editor->overlayView.get());
    EXPECT_TRUE(editor->overlayView->clipsToBounds());
    EXPECT_EQ(editor->containerView->subviews().back(), editor->overlayView);

    EXPECT_EQ(editor->selectedStickerView(), second);
    EXPECT_TRUE(second->editingHandlesShown());
    EXPECT_FALSE(first->editingHandlesShown());
    // The selected sticker is brought to the front of the overlay.
    EXPECT_EQ(editor->overlayView->subviews().back(), second);
    for (auto handle :
         {kits::StickerHandle::Close, kits::StickerHandle::Rotate, kits::StickerHandle::Flip})
        EXPECT_TRUE(second->image(handle));
    EXPECT_EQ(second->delegate(), editor.get());
}

TEST_F(EditorStickersTest, StickerRowWithoutAPictureAddsNothing) {
    auto editor = openWithStrips();
    // The tag equals the size of the names table, which is one past its last index. The handler
    // adds nothing and count stays at 1.
    ui::Button beyond({0, 0, 78, 78});
    beyond.setTag(int(stickerImageNames().size()));
    editor->stickerButtonTapped(&beyond);
    EXPECT_TRUE(editor->allStickerView.empty());
    EXPECT_TRUE(editor->overlayView->subviews().empty());
    EXPECT_EQ(editor->count, 1);
    EXPECT_FALSE(isStickerAdded);
}

TEST_F(EditorStickersTest, TapsAndMovesSelectOnlyTheObjectTheyTouch) {
    auto editor = openWithStrips();
    auto first = tapSticker(*editor, 0);
    auto second = typeText(*editor, "Two");
    ASSERT_TRUE(first && second);

    // These delegate calls stand in for the reports the sticker itself sends on a tap or a move.
    editor->stickerViewDidTap(*first);
    EXPECT_EQ(editor->selectedStickerView(), first);
    EXPECT_TRUE(first->editingHandlesShown());
    EXPECT_FALSE(second->editingHandlesShown());
    EXPECT_EQ(editor->overlayView->subviews().back(), first);

    editor->stickerViewDidBeginMoving(*second);
    EXPECT_EQ(editor->selectedStickerView(), second);
    EXPECT_FALSE(first->editingHandlesShown());

    // The selected one tapped again stays selected and comes up again.
    editor->overlayView->bringSubviewToFront(first.get());
    editor->stickerViewDidTap(*second);
    EXPECT_TRUE(second->editingHandlesShown());
    EXPECT_EQ(editor->overlayView->subviews().back(), second);

    // Reports that do not select leave everything as it is.
    editor->stickerViewDidEndMoving(*first);
    editor->stickerViewDidBeginRotating(*first);
    EXPECT_EQ(editor->selectedStickerView(), second);
}

TEST_F(EditorStickersTest, TextLabelIsSizedForItsWholeText) {
    auto editor = openWithStrips();
    auto font = gfx::Font::named("Poppins-Bold", 50);
    ASSERT_TRUE(font);
    gfx::Size overlay = editor->overlayView->bounds().size;
    // The height is measured at overlay width minus 50, while the label is given overlay width
    // minus 80. For an overlay 400 wide, that means measuring at 350 for a 320-wide label.
    double oneLine = BackplayViewController::heightForLabel("Hi", *font, overlay.width - 50);
    EXPECT_GT(oneLine, 0);
    for (const std::string text :
         {"Hi", "A much longer text that needs several lines on the overlay"}) {
        SCOPED_TRACE(text);
        auto object = typeText(*editor, text);
        ASSERT_TRUE(object);
        ui::Label* label = labelOf(*object);
        ASSERT_TRUE(label);
        double height = BackplayViewController::heightForLabel(text, *font, overlay.width - 50);
        EXPECT_EQ(label->bounds().size, (gfx::Size{overlay.width - 80, height}));
        EXPECT_EQ(label->font(), *font);
        EXPECT_EQ(label->textColor(), gfx::Color::white());
        EXPECT_EQ(label->textAlignment(), gfx::TextAlignment::Center);
        EXPECT_EQ(label->numberOfLines(), 0);
        EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
        EXPECT_EQ(label->center(), object->bounds().center());
        EXPECT_EQ(object->center(), (gfx::Point{overlay.width / 2, overlay.height / 2}));
        EXPECT_EQ(editor->selectedStickerView(), object);
        EXPECT_TRUE(editor->textView->isHidden());
        EXPECT_EQ(editor->textBox->text(), "");
        if (text != "Hi") {
            // The long text needs more than two lines' height.
            EXPECT_GT(height, 2 * oneLine);
        }
    }
}

TEST_F(EditorStickersTest, TextPanelDoneAndCrossOpenTheAdjustPanelOnlyAfterAText) {
    auto editor = openWithStrips();
    // A positive constant keeps the adjust panel off screen, and 0 shows it.
    ui::LayoutConstraint* adjust = editor->textAdjustViewBottomConstraint;
    ASSERT_TRUE(adjust);
    double hidden = adjust->constant();
    ASSERT_GT(hidden, 0);

    editor->startTextEntry();
    editor->textBox->setText("Dropped");
    // The cross discards the typed text, and a Done on the next, unfilled entry adds nothing
    // either. The adjust panel stays hidden and count stays at 1.
    editor->textviewcrossBtn(nullptr);
    editor->startTextEntry();
    editor->textviewdoneBtn(nullptr);
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(editor->allStickerView.empty());
    EXPECT_EQ(editor->count, 1);
    EXPECT_EQ(adjust->constant(), hidden);
    EXPECT_TRUE(editor->textView->isHidden());
    EXPECT_FALSE(isTextAdded);

    ASSERT_TRUE(typeText(*editor, "Kept"));
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(adjust->constant(), 0);
}

TEST_F(EditorStickersTest, DoubleTapEditsThatTextInPlace) {
    auto editor = openWithStrips();
    auto edited = typeText(*editor, "Before");
    auto other = typeText(*editor, "Other");
    ASSERT_TRUE(edited && other);
    ui::Label* label = labelOf(*edited);
    // The frame is saved to show that editing keeps the label's geometry.
    gfx::Rect frame = label->frame();

    // The first tap of the double tap selects it.
    editor->stickerViewDidTap(*edited);
    // Picks out the recognizer that needs two taps among the sticker's recognizers.
    ui::TapGestureRecognizer* doubleTap = nullptr;
    for (const auto& recognizer : edited->gestureRecognizers())
        if (auto* tap = dynamic_cast<ui::TapGestureRecognizer*>(recognizer.get());
            tap && tap->numberOfTapsRequired() == 2)
            doubleTap = tap;
    ASSERT_TRUE(doubleTap);
    editor->doubleTapped(*doubleTap);
    EXPECT_FALSE(editor->isTextNew);
    EXPECT_FALSE(editor->textView->isHidden());
    EXPECT_EQ(editor->textBox->text(), "Before");

    editor->textBox->setText("After");
    editor->textviewdoneBtn(nullptr);
    EXPECT_EQ(label->text(), "After");
    EXPECT_EQ(label->frame(), frame);
    EXPECT_EQ(labelOf(*other)->text(), "Other");
    // count stays at 3, so an edit does not use up a tag.
    EXPECT_EQ(editor->count, 3);
    EXPECT_EQ(editor->allStickerView.size(), 2u);
    EXPECT_TRUE(editor->textView->isHidden());
}

TEST_F(EditorStickersTest, EditingWithAPictureSelectedChangesNothing) {
    auto editor = openWithStrips();
    auto text = typeText(*editor, "Text");
    auto picture = tapSticker(*editor, 0);
    ASSERT_TRUE(text && picture);
    // isTextNew is forced off as if editing, but a picture is selected, so Done changes no label.
    // It still hides the entry and empties the box.
    editor->isTextNew = false;
    editor->textBox->setText("Changed");
    editor->textviewdoneBtn(nullptr);
    EXPECT_EQ(labelOf(*text)->text(), "Text");
    EXPECT_EQ(editor->allStickerView.size(), 2u);
    EXPECT_TRUE(editor->textView->isHidden());
    EXPECT_EQ(editor->textBox->text(), "");
}

} // namespace
