/*
 * Drives the editor's tool bar (mainCollection) and its adjustment bar through one set of
 * collection view callbacks. The callbacks tell the two bars apart by comparing the collection
 * view's address with mainCollection. Choosing a tool records its index, runs that tool's action,
 * sends the preview to the back and reloads the bar so the selected icon changes. Choosing an
 * adjustment records adjustIndex and sets up the effect slider from that row of adjustmentRows.
 * Each row's steps are applied in their listed order, and effectTag is set to the row index plus
 * one.
 */
#include "editor/AdjustCell.h"
#include "editor/AdjustmentRow.h"
#include "editor/BackplayViewController.h"
#include "editor/BarCellLook.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTool.h"
#include "editor/MainBtnsCell.h"
#include "editor/MusicViewController.h"
#include "foundation/Log.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace lumora {

namespace {

// If the storyboard lacks this scene, the music tool logs a message and presents nothing.
constexpr const char* musicSceneIdentifier = "MusicViewController";
// Both bars use this 12-point gap between lines and between items.
constexpr double barSpacing = 12;

} // namespace

// Each row is one whole adjustment, so the bar's names and icons, the
// slider's set-up and what a slider move applies cannot fall out of step.
// The order is the bar's; a row's slider steps run in the order listed.
const std::vector<AdjustmentRow>& adjustmentRows() {
    using S = SliderStep;
    using E = BackplayViewController;
    // Rows using this order set the minimum, then the current value, then the maximum.
    static const std::vector<S> minimumFirst{S::Minimum, S::Value, S::Maximum};
    // Rows using this order set the maximum first, then the minimum and the value, and make the
    // slider report changes continuously.
    static const std::vector<S> maximumFirst{S::Maximum, S::Minimum, S::Value, S::Continuous};
    // Each row holds three text columns, its slider step order, its minimum and maximum, a pointer
    // to the member holding the current value, and a pointer to the member function that applies
    // it. For example, Hue runs from 0 to 180 with its maximum set first.
    static const std::vector<AdjustmentRow> rows{
        {"Brightness", "brightness", "brightness1", minimumFirst, 0, 0.8f, &E::brightnessValue,
         &E::applyBrightness},
        {"Contrast", "contrast", "contrast1", minimumFirst, 0.3f, 1.0f, &E::contrastValue,
         &E::applyContrast},
        {"Saturation", "saturation", "saturation1", minimumFirst, 0.3f, 1.0f, &E::saturationValue,
         &E::applySaturation},
        {"Hue", "hue", "hue1", maximumFirst, 0, 180, &E::hueValue, &E::applyHue},
        {"Sharpness", "sharpen", "sharpen1", maximumFirst, 0, 1.0f, &E::sharpenValue,
         &E::applySharpen},
        {"Temp", "temp", "temp1", maximumFirst, 0, 16000, &E::tempValue, &E::applyTemperature},
        {"Vignette", "vignette", "vignette1", maximumFirst, 0, 6.0f, &E::VignetteValue,
         &E::applyVignette},
    };
    return rows;
}

// Given a pointer to one of the row's text members, this returns that column for every row in bar
// order, seven strings for the rows above.
std::vector<std::string> adjustmentColumn(const char* AdjustmentRow::*column) {
    std::vector<std::string> values;
    for (const AdjustmentRow& row : adjustmentRows())
        values.emplace_back(row.*column);
    return values;
}

int BackplayViewController::numberOfItems(ui::CollectionView& collectionView, int) {
    // The adjustment count comes from adjustbtnTEXTArr, while selectAdjustment checks against
    // adjustmentRows, so the two lists need to be the same length.
    return int(&collectionView == mainCollection ? commonTextArr.size() : adjustbtnTEXTArr.size());
}

std::shared_ptr<ui::CollectionViewCell>
BackplayViewController::cellForItem(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto i = size_t(indexPath.item);
    if (&collectionView == mainCollection) {
        auto cell = collectionView.dequeueReusableCell("MainBtnsCell", indexPath);
        if (auto* tool = dynamic_cast<MainBtnsCell*>(cell.get())) {
            // While the screen is fresh no tool is drawn selected.
            bool selected = int64_t(i) == mainCollectBtnIndex && isFirst == false;
            tool->configure(commonTextArr[i], selected ? commonImg1Arr[i] : commonImgArr[i],
                            selected);
        }
        return cell;
    }
    auto cell = collectionView.dequeueReusableCell("AdjustCell", indexPath);
    if (auto* adjustment = dynamic_cast<AdjustCell*>(cell.get())) {
        bool selected = int64_t(i) == adjustIndex;
        // The selected adjustment shows its icon from adjustbtntoggleArr.
        adjustment->configure(adjustbtnTEXTArr[i],
                              selected ? adjustbtntoggleArr[i] : adjustbtnArr[i], selected);
    }
    return cell;
}

void BackplayViewController::didSelectItem(ui::CollectionView& collectionView,
                                           ui::IndexPath indexPath) {
    if (&collectionView == mainCollection)
        selectTool(indexPath.item);
    else
        selectAdjustment(indexPath.item);
}

gfx::Size BackplayViewController::sizeForItem(ui::CollectionView& collectionView, ui::FlowLayout&,
                                              ui::IndexPath) {
    return &collectionView == mainCollection ? BarCellLook::toolCell.size
                                             : BarCellLook::adjustCell.size;
}

double BackplayViewController::minimumLineSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return barSpacing;
}

double BackplayViewController::minimumInteritemSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return barSpacing;
}

void BackplayViewController::selectTool(int64_t index) {
    // Only indices 0 to 4 map to an EditorTool value; anything else leaves the state as it is.
    if (index < 0 || index >= editorToolCount)
        return;
    isFirst = false;
    mainCollectBtnIndex = index;
    switch (EditorTool(index)) {
    case EditorTool::Reverse:
        showProgressIndicator("Please wait");
        startReversal();
        break;
    case EditorTool::Music: {
        // If the controller has no storyboard, the main one is used.
        ui::Storyboard* board = storyboard() ? storyboard() : &ui::Storyboard::main();
        if (!board->hasScene(musicSceneIdentifier)) {
            foundation::log("The music picker is not available");
            break;
        }
        if (auto picker = board->instantiate(musicSceneIdentifier)) {
            picker->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
            // The delegate is set only when the scene really is a MusicViewController.
            if (auto* music = dynamic_cast<MusicViewController*>(picker.get()))
                music->delegate = sharedEditor();
            present(picker, true);
        }
        break;
    }
    case EditorTool::Filters:
        slidePanel(effectsViewBottomConstraint, 0, EditorLayout::slowSlide);
        break;
    case EditorTool::Stickers:
        slidePanel(stickerViewBottomConstraint, 0, EditorLayout::slowSlide);
        break;
    case EditorTool::Text:
        startTextEntry();
        break;
    }
    // This runs after every tool, including a music picker that failed to appear.
    view()->sendSubviewToBack(playerView);
    mainCollection->reloadData();
}

void BackplayViewController::selectAdjustment(int64_t index) {
    // An out-of-range index leaves adjustIndex and the slider unchanged.
    if (index < 0 || index >= int64_t(adjustmentRows().size()))
        return;
    adjustIndex = index;
    prepareAdjustment(size_t(index));
    adjustCollection->reloadData();
}

// The slider and its name for the row, which the slider's next move applies.
void BackplayViewController::prepareAdjustment(size_t index) {
    effectNameLbl->setText(adjustbtnTEXTArr[index]);
    const AdjustmentRow& row = adjustmentRows()[index];
    for (SliderStep step : row.steps) {
        switch (step) {
        case SliderStep::Minimum:
            effectSlider->setMinimumValue(row.minimum);
            break;
        case SliderStep::Maximum:
            effectSlider->setMaximumValue(row.maximum);
            break;
        case SliderStep::Value:
            // The stored value is read through the row's member pointer, so the slider starts at
            // the last applied setting.
            effectSlider->setValue(float(this->*row.value));
            break;
        case SliderStep::Continuous:
            effectSlider->setContinuous(true);
            break;
        }
    }
    // For example, Brightness, row 0, gives an effectTag of 1, and Vignette, row 6, gives 7.
    effectTag = int64_t(index) + 1;
}

void BackplayViewController::startTextEntry() {
    // This makes the done button add a new sticker instead of rewriting the selected label.
    isTextNew = true;
    textBox->becomeFirstResponder();
    view()->bringSubviewToFront(textView);
    animatePanel(EditorLayout::slowSlide, [this] { showTextPanel(); });
}

void BackplayViewController::showTextPanel() {
    view()->bringSubviewToFront(textView);
    textView->setHidden(false);
    // Pending layout is applied now, so the panel is laid out as soon as it shows, both here and
    // when doubleTapped reopens it.
    view()->layoutIfNeeded();
}

} // namespace lumora
