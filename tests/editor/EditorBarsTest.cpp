/*
 * Tests the editor's two bottom bars and its slide-in panels. The editor serves as data source and
 * delegate of mainCollection and adjustCollection. The helpers fetch cells through it and read
 * selection from the title color, and taps go through didSelectItem. Tool taps open panels by
 * moving bottom constraints to 0, show the text view, present the music scene or start a reversal.
 * Adjustment taps set up effectSlider and effectTag. Each panel's Done, Cancel or Reset action
 * moves its constraint back to a hidden offset. The commit tests trace how isFrameApplied, newURL,
 * isAdjustTapped and backUpImg decide what those actions keep.
 */
#include "EditorTestSupport.h"
#include "editor/AdjustCell.h"
#include "editor/BarCellLook.h"
#include "editor/EditorFlags.h"
#include "editor/EditorTool.h"
#include "editor/MainBtnsCell.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/TextView.h"

#include <vector>

using namespace lumora;

namespace {

class EditorBarsTest : public EditorTest {
protected:
    std::shared_ptr<BackplayViewController> open() {
        // The clip URL is kept so tests can check that newVideoUrl still points to it.
        clip_ = writeClip("clip.mov", false);
        return openEditor(*clip_, 0);
    }
    std::optional<foundation::Url> clip_;
};

// Fetches the cell fresh from the data source, so the answer reflects the editor's current
// selection. The cell's title must match the bar's titles array at that index.
bool toolDrawnSelected(BackplayViewController& editor, int item) {
    auto cell = editor.cellForItem(*editor.mainCollection, ui::IndexPath::forItem(item));
    auto* tool = dynamic_cast<MainBtnsCell*>(cell.get());
    EXPECT_NE(tool, nullptr);
    EXPECT_EQ(tool->btnTextLbl->text(), editor.commonTextArr[size_t(item)]);
    return tool->btnTextLbl->textColor() == BarCellLook::selectedTitleColor();
}

bool adjustmentDrawnSelected(BackplayViewController& editor, int item) {
    auto cell = editor.cellForItem(*editor.adjustCollection, ui::IndexPath::forItem(item));
    auto* adjustment = dynamic_cast<AdjustCell*>(cell.get());
    EXPECT_NE(adjustment, nullptr);
    EXPECT_EQ(adjustment->adjustLblName->text(), editor.adjustbtnTEXTArr[size_t(item)]);
    return adjustment->adjustLblName->textColor() == BarCellLook::selectedTitleColor();
}

// Tool enum values double as item indexes in the bar.
void tapTool(BackplayViewController& editor, EditorTool tool) {
    editor.didSelectItem(*editor.mainCollection, ui::IndexPath::forItem(int(tool)));
}

void tapAdjustment(BackplayViewController& editor, int item) {
    editor.didSelectItem(*editor.adjustCollection, ui::IndexPath::forItem(item));
}

TEST_F(EditorBarsTest, BarsAnswerCountsSizesAndSpacing) {
    auto editor = open();
    // A standalone FlowLayout fills the layout parameter; the answers must differ by collection
    // alone.
    ui::FlowLayout layout;
    auto& tools = *editor->mainCollection;
    auto& adjust = *editor->adjustCollection;
    EXPECT_EQ(editor->numberOfItems(tools, 0), 5);
    EXPECT_EQ(editor->numberOfItems(adjust, 0), 7);
    // Tool cells are 68 by 69 and adjustment cells 70 by 100, with 12 points between items and
    // between lines in both bars.
    EXPECT_EQ(editor->sizeForItem(tools, layout, ui::IndexPath::forItem(0)), (gfx::Size{68, 69}));
    EXPECT_EQ(editor->sizeForItem(adjust, layout, ui::IndexPath::forItem(0)), (gfx::Size{70, 100}));
    for (ui::CollectionView* bar : {&tools, &adjust}) {
        EXPECT_EQ(editor->minimumLineSpacing(*bar, layout, 0), 12);
        EXPECT_EQ(editor->minimumInteritemSpacing(*bar, layout, 0), 12);
    }
}

TEST(EditorTools, RowsFollowTheBarsTitlesAndHomeCardsOpenTheirTools) {
    BackplayViewController editor;
    // Titles are indexed by the enum value of each tool, so the array's size must equal
    // editorToolCount.
    ASSERT_EQ(editor.commonTextArr.size(), size_t(editorToolCount));
    const std::vector<std::pair<EditorTool, const char*>> rows{{EditorTool::Reverse, "REVERSE"},
                                                               {EditorTool::Music, "MUSIC"},
                                                               {EditorTool::Filters, "FILTERS"},
                                                               {EditorTool::Stickers, "STICKERS"},
                                                               {EditorTool::Text, "TEXT"}};
    for (const auto& [tool, title] : rows)
        EXPECT_EQ(editor.commonTextArr[size_t(tool)], title);
    // Home screen tags 1, 4 and 5 open tools; the other listed tags open none.
    EXPECT_EQ(toolOpenedByHomeButton(1), EditorTool::Reverse);
    EXPECT_EQ(toolOpenedByHomeButton(4), EditorTool::Stickers);
    EXPECT_EQ(toolOpenedByHomeButton(5), EditorTool::Text);
    for (int tag : {0, 2, 3, 6, 7})
        EXPECT_FALSE(toolOpenedByHomeButton(tag)) << tag;
}

TEST_F(EditorBarsTest, NoToolIsDrawnSelectedUntilTheFirstTap) {
    auto editor = open();
    // isFirst keeps every tool cell unselected until the first tap clears it.
    ASSERT_EQ(editor->isFirst, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(toolDrawnSelected(*editor, i)) << i;
    // The first adjustment is selected from the start, whatever isFirst says.
    EXPECT_TRUE(adjustmentDrawnSelected(*editor, 0));

    // Animations are off around the tap, so the view changes it makes apply without animating.
    ui::View::setAnimationsEnabled(false);
    tapTool(*editor, EditorTool::Stickers);
    ui::View::setAnimationsEnabled(true);
    EXPECT_EQ(editor->isFirst, false);
    // mainCollectBtnIndex records the tapped tool, and only that row is then drawn selected.
    EXPECT_EQ(editor->mainCollectBtnIndex, int64_t(EditorTool::Stickers));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(toolDrawnSelected(*editor, i), i == int(EditorTool::Stickers)) << i;

    // The adjustment bar tracks its own selection, separate from the tool bar.
    tapAdjustment(*editor, 4);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(adjustmentDrawnSelected(*editor, i), i == 4) << i;
}

TEST_F(EditorBarsTest, ToolTapsRunTheirTools) {
    auto editor = open();
    ui::View::setAnimationsEnabled(false);

    tapTool(*editor, EditorTool::Filters);
    EXPECT_EQ(editor->effectsViewBottomConstraint->constant(), 0);
    tapTool(*editor, EditorTool::Stickers);
    EXPECT_EQ(editor->stickerViewBottomConstraint->constant(), 0);
    // Another tool's tap leaves the filter panel in.
    EXPECT_EQ(editor->effectsViewBottomConstraint->constant(), 0);

    // The text view starts hidden, so the tap's effect on it can be seen.
    ASSERT_TRUE(editor->textView->isHidden());
    tapTool(*editor, EditorTool::Text);
    // The text tool marks the text as new and brings textView to the top of the editor's subviews.
    EXPECT_TRUE(editor->isTextNew);
    EXPECT_FALSE(editor->textView->isHidden());
    EXPECT_EQ(editor->view()->subviews().back().get(), editor->textView);
    // The player goes behind everything after a tool tap.
    EXPECT_EQ(editor->view()->subviews().front().get(), editor->playerView);

    // Without a music scene the music tool only marks itself selected.
    ASSERT_FALSE(ui::Storyboard::main().hasScene("MusicViewController"));
    tapTool(*editor, EditorTool::Music);
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    EXPECT_EQ(editor->mainCollectBtnIndex, int64_t(EditorTool::Music));

    tapTool(*editor, EditorTool::Reverse);
    ui::View::setAnimationsEnabled(true);
    // Reverse works asynchronously: the index and the indicator are set when the tap returns, and
    // newVideoUrl changes later.
    EXPECT_EQ(editor->mainCollectBtnIndex, int64_t(EditorTool::Reverse));
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    EXPECT_EQ(kits::ProgressHud::status(), "Please wait");
    // The reversal runs and takes the indicator down; the tool stays drawn.
    auto before = editor->newVideoUrl;
    // Waiting for newVideoUrl to differ from its value at the tap detects that the reversal
    // finished.
    EXPECT_TRUE(pumpUntil([&] { return editor->newVideoUrl != before; }));
    EXPECT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_TRUE(toolDrawnSelected(*editor, int(EditorTool::Reverse)));
}

TEST_F(EditorBarsTest, MusicToolPresentsThePickerScene) {
    std::shared_ptr<ui::ViewController> picker;
    // The factory captures picker so the test can compare it with what the editor presents.
    ui::Storyboard::main().registerScene("MusicViewController", [&picker] {
        picker = std::make_shared<ui::ViewController>();
        return picker;
    });
    auto editor = open();
    tapTool(*editor, EditorTool::Music);
    // Presentation completes on the run loop, so the loop is drained before checking.
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(picker);
    EXPECT_EQ(editor->presentedViewController(), picker.get());
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
    EXPECT_TRUE(toolDrawnSelected(*editor, int(EditorTool::Music)));
}

TEST_F(EditorBarsTest, SliderSettingsFollowTheRowOrder) {
    auto editor = open();
    // Contrast sets its minimum, then its value, then its maximum: the
    // value meets the 0.8 maximum Brightness left behind and is clamped.
    editor->contrastValue = 0.9;
    tapAdjustment(*editor, 0);
    tapAdjustment(*editor, 1);
    EXPECT_FLOAT_EQ(editor->effectSlider->value(), 0.8f);
    EXPECT_FLOAT_EQ(editor->effectSlider->minimumValue(), 0.3f);
    EXPECT_FLOAT_EQ(editor->effectSlider->maximumValue(), 1.0f);
    EXPECT_EQ(editor->effectNameLbl->text(), "Contrast");
    // effectTag is the row index plus one, while adjustIndex is the row index itself.
    EXPECT_EQ(editor->effectTag, 2);
    EXPECT_EQ(editor->adjustIndex, 1);

    struct Case {
        int item;
        float minimum, maximum, value;
        bool continuous;
    };
    // Continuous is switched off first. The Saturation row, which does not set it, must keep
    // false, and the rows after it switch it back on.
    editor->effectSlider->setContinuous(false);
    // The rows run Saturation, Hue, Sharpness, Temp, Vignette and back to Brightness, and each is
    // checked for the range and value it leaves.
    for (Case c : {Case{2, 0.3f, 1.0f, 0.3f, false}, Case{3, 0, 180, 0.2f, true},
                   Case{4, 0, 1.0f, 0.5f, true}, Case{5, 0, 16000, 8000, true},
                   Case{6, 0, 6.0f, 6.0f, true}, Case{0, 0, 0.8f, 0.4f, true}}) {
        SCOPED_TRACE(c.item);
        tapAdjustment(*editor, c.item);
        EXPECT_FLOAT_EQ(editor->effectSlider->minimumValue(), c.minimum);
        EXPECT_FLOAT_EQ(editor->effectSlider->maximumValue(), c.maximum);
        EXPECT_FLOAT_EQ(editor->effectSlider->value(), c.value);
        // Rows without the continuous setting leave it as it was.
        EXPECT_EQ(editor->effectSlider->isContinuous(), c.continuous);
        EXPECT_EQ(editor->effectTag, c.item + 1);
        EXPECT_EQ(editor->effectNameLbl->text(), editor->adjustbtnTEXTArr[size_t(c.item)]);
    }
}

TEST_F(EditorBarsTest, PanelButtonsSlideToTheirHiddenValues) {
    auto editor = open();
    ui::View::setAnimationsEnabled(false);
    using Action = void (BackplayViewController::*)(ui::Button*);
    struct Case {
        Action action;
        ui::LayoutConstraint* constraint;
        double hidden;
    };
    // Each case opens a panel by setting its constraint to 0 with setPanelBottomConstraint. It
    // then calls the button action with a null sender and expects the constraint back at its
    // hidden offset: 400 for the text style panel, 300 for the others.
    auto& e = *editor;
    for (Case c :
         {Case{&BackplayViewController::framesDone, e.frameViewBottomConstraint, 300},
          Case{&BackplayViewController::frameReset, e.frameViewBottomConstraint, 300},
          Case{&BackplayViewController::filterDoneBtn, e.effectsViewBottomConstraint, 300},
          Case{&BackplayViewController::filterCancel, e.effectsViewBottomConstraint, 300},
          Case{&BackplayViewController::stickerDone, e.stickerViewBottomConstraint, 300},
          Case{&BackplayViewController::stickerCancel, e.stickerViewBottomConstraint, 300},
          Case{&BackplayViewController::txtAdjustDone, e.textAdjustViewBottomConstraint, 400},
          Case{&BackplayViewController::txtAdjustCross, e.textAdjustViewBottomConstraint, 400},
          Case{&BackplayViewController::overlayDone, e.overlayViewBottomConstraint, 300},
          Case{&BackplayViewController::adjustDone, e.adjustViewBottomConstraint, 300},
          Case{&BackplayViewController::adjustCancel, e.adjustViewBottomConstraint, 300}}) {
        e.setPanelBottomConstraint(c.constraint, 0);
        EXPECT_EQ(c.constraint->constant(), 0);
        (e.*c.action)(nullptr);
        EXPECT_EQ(c.constraint->constant(), c.hidden);
    }
    ui::View::setAnimationsEnabled(true);
}

TEST_F(EditorBarsTest, PanelsStartHiddenWhereTheirOwnButtonsHideThem) {
    auto editor = open();
    struct Case {
        const char* panel;
        ui::LayoutConstraint* constraint;
        double hidden;
    };
    auto& e = *editor;
    // Layout runs first so that frames and the screen height are final.
    e.view()->layoutIfNeeded();
    double screenBottom = e.view()->bounds().height();
    for (Case c : {Case{"editor.framePanel", e.frameViewBottomConstraint, 300},
                   Case{"editor.effectsPanel", e.effectsViewBottomConstraint, 300},
                   Case{"editor.stickerPanel", e.stickerViewBottomConstraint, 300},
                   Case{"editor.textAdjustPanel", e.textAdjustViewBottomConstraint, 400},
                   Case{"editor.overlayPanel", e.overlayViewBottomConstraint, 300},
                   Case{"editor.adjustPanel", e.adjustViewBottomConstraint, 300},
                   Case{"editor.patternPanel", e.patternViewBottomConstraint, 300}}) {
        SCOPED_TRACE(c.panel);
        ASSERT_NE(c.constraint, nullptr);
        EXPECT_EQ(c.constraint->constant(), c.hidden);
        ui::View* panel = e.view()->viewWithAccessibilityIdentifier(c.panel);
        ASSERT_NE(panel, nullptr);
        // A hidden panel's top edge must be at or below the bottom of the editor's view.
        EXPECT_GE(panel->frame().y(), screenBottom);
    }
}

TEST_F(EditorBarsTest, SceneButtonsRunThePanelActions) {
    auto editor = open();
    ui::View::setAnimationsEnabled(false);
    struct Case {
        const char* button;
        ui::LayoutConstraint* constraint;
        double hidden;
    };
    auto& e = *editor;
    for (Case c : {Case{"editor.stickerPanel.Done", e.stickerViewBottomConstraint, 300},
                   Case{"editor.effectsPanel.Cancel", e.effectsViewBottomConstraint, 300},
                   Case{"editor.textAdjustPanel.Cross", e.textAdjustViewBottomConstraint, 400},
                   Case{"editor.adjustPanel.Done", e.adjustViewBottomConstraint, 300}}) {
        SCOPED_TRACE(c.button);
        e.setPanelBottomConstraint(c.constraint, 0);
        // Buttons are found by accessibility identifier in the loaded scene. Sending TouchUpInside
        // runs whatever action the scene wired to them.
        auto* button =
            dynamic_cast<ui::Button*>(e.view()->viewWithAccessibilityIdentifier(c.button));
        ASSERT_NE(button, nullptr);
        button->sendActions(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(c.constraint->constant(), c.hidden);
    }
    ui::View::setAnimationsEnabled(true);
}

TEST_F(EditorBarsTest, TextStylePanelClosesByItsCrossIcon) {
    auto editor = open();
    auto* close = dynamic_cast<ui::Button*>(
        editor->view()->viewWithAccessibilityIdentifier("editor.textAdjustPanel.Cross"));
    ASSERT_NE(close, nullptr);
    auto cross = gfx::Image::named("btnCross");
    ASSERT_TRUE(cross);
    auto shown = close->image(ui::ControlStateNormal);
    ASSERT_TRUE(shown);
    // Pixel equality with the btnCross asset, together with no title, shows the button is icon
    // only.
    EXPECT_EQ(shown->rgbaPixels(), cross->rgbaPixels());
    EXPECT_FALSE(close->currentTitle());
    // The icon fills the button, square, at the panel's left edge.
    close->layoutIfNeeded();
    EXPECT_EQ(close->imageView()->frame(), close->bounds());
    EXPECT_EQ(close->frame().x(), 8);
}

TEST_F(EditorBarsTest, PanelButtonsCommitOrDrop) {
    auto editor = open();
    ui::View::setAnimationsEnabled(false);
    auto pending = scratch("background.mp4");

    // Backgrounds: Done adopts the pending result only with a background set.
    editor->newURL = pending;
    // Flag clear with a pending result: Done keeps the clip.
    isFrameApplied = false;
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, clip_);
    // Reset clears the flag and leaves the working clip in place.
    isFrameApplied = true;
    editor->frameReset(nullptr);
    EXPECT_FALSE(isFrameApplied);
    EXPECT_EQ(editor->newVideoUrl, clip_);
    isFrameApplied = true;
    // Flag set but nothing pending: Done still keeps the clip and clears the flag.
    editor->newURL.reset();
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, clip_);
    EXPECT_FALSE(isFrameApplied);
    isFrameApplied = true;
    // Done adopts a pending result only when the flag is set and the result exists together.
    editor->newURL = pending;
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, pending);
    EXPECT_FALSE(isFrameApplied);
    // Restores the working clip for the filter checks that follow.
    editor->newVideoUrl = clip_;

    // Filters: Done with no filter chosen keeps the working video; Cancel
    // plays it again. Neither leaves a top-bar button that does nothing.
    auto previous = editor->player->currentItem();
    editor->filterDoneBtn(nullptr);
    EXPECT_TRUE(editor->doneBtn->isHidden());
    EXPECT_EQ(editor->newVideoUrl, clip_);
    EXPECT_EQ(editor->player->currentItem(), previous);
    // Cancel replaces the player item with a fresh one for the working clip and adds one
    // end-of-play observer to loop it.
    size_t observers = editor->endOfPlayObservers().size();
    editor->filterCancel(nullptr);
    EXPECT_TRUE(editor->doneBtn->isHidden());
    EXPECT_NE(editor->player->currentItem(), previous);
    EXPECT_EQ(editor->player->currentItem()->asset()->url(), *clip_);
    EXPECT_EQ(editor->endOfPlayObservers().size(), observers + 1);
    // Without a working video the player is left alone.
    editor->newVideoUrl.reset();
    auto current = editor->player->currentItem();
    editor->filterCancel(nullptr);
    EXPECT_EQ(editor->player->currentItem(), current);

    // Adjustments: Done commits only a made adjustment; both clear the flag.
    std::vector<uint8_t> pixels(16, 200);
    // A 2 by 2 image made from 16 bytes, all 200, is planted as the pending adjustment.
    auto made = gfx::Image::fromPixels(2, 2, pixels);
    editor->backUpImg = made;
    editor->currentImg = gfx::Image();
    editor->isAdjustTapped = true;
    // Cancel with the flag set must not commit backUpImg, and it clears the flag.
    editor->adjustCancel(nullptr);
    EXPECT_TRUE(editor->currentImg.isEmpty());
    EXPECT_FALSE(editor->isAdjustTapped);
    // With the flag now clear, Done also leaves currentImg empty.
    editor->adjustDone(nullptr);
    EXPECT_TRUE(editor->currentImg.isEmpty());
    editor->isAdjustTapped = true;
    // Done copies backUpImg into currentImg only when the flag is set.
    editor->adjustDone(nullptr);
    EXPECT_FALSE(editor->currentImg.isEmpty());
    EXPECT_FALSE(editor->isAdjustTapped);
    ui::View::setAnimationsEnabled(true);
}

} // namespace
