#include "editor/AdjustCell.h"
#include "editor/BackplayViewController.h"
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

constexpr const char* musicSceneIdentifier = "MusicViewController";
constexpr double slideInDuration = 0.5;
constexpr double barSpacing = 12;

// Slider settings of one adjustment, applied in the listed order: the
// slider clamps a value to the range it has when the value is set.
enum class SliderStep { Minimum, Maximum, Value, Continuous };

struct AdjustmentRow {
    std::vector<SliderStep> steps;
    float minimum;
    float maximum;
    double BackplayViewController::*value;
};

const std::vector<AdjustmentRow>& adjustmentRows() {
    using S = SliderStep;
    using E = BackplayViewController;
    static const std::vector<AdjustmentRow> rows{
        {{S::Minimum, S::Value, S::Maximum}, 0, 0.8f, &E::brightnessValue},
        {{S::Minimum, S::Value, S::Maximum}, 0.3f, 1.0f, &E::contrastValue},
        {{S::Minimum, S::Value, S::Maximum}, 0.3f, 1.0f, &E::saturationValue},
        {{S::Maximum, S::Minimum, S::Value, S::Continuous}, 0, 180, &E::hueValue},
        {{S::Maximum, S::Minimum, S::Value, S::Continuous}, 0, 1.0f, &E::sharpenValue},
        {{S::Maximum, S::Minimum, S::Value, S::Continuous}, 0, 16000, &E::tempValue},
        {{S::Maximum, S::Minimum, S::Value, S::Continuous}, 0, 6.0f, &E::VignetteValue},
    };
    return rows;
}

} // namespace

int BackplayViewController::numberOfItems(ui::CollectionView& collectionView, int) {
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
    return &collectionView == mainCollection ? gfx::Size{68, 69} : gfx::Size{70, 100};
}

double BackplayViewController::minimumLineSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return barSpacing;
}

double BackplayViewController::minimumInteritemSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return barSpacing;
}

void BackplayViewController::selectTool(int64_t index) {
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
        ui::Storyboard* board = storyboard() ? storyboard() : &ui::Storyboard::main();
        if (!board->hasScene(musicSceneIdentifier)) {
            foundation::log("The music picker is not available");
            break;
        }
        if (auto picker = board->instantiate(musicSceneIdentifier)) {
            picker->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
            if (auto* music = dynamic_cast<MusicViewController*>(picker.get()))
                music->delegate = sharedEditor();
            present(picker, true);
        }
        break;
    }
    case EditorTool::Filters:
        slidePanel(effectsViewBottomConstraint, 0, slideInDuration);
        break;
    case EditorTool::Stickers:
        slidePanel(stickerViewBottomConstraint, 0, slideInDuration);
        break;
    case EditorTool::Text:
        startTextEntry();
        break;
    }
    view()->sendSubviewToBack(playerView);
    mainCollection->reloadData();
}

void BackplayViewController::selectAdjustment(int64_t index) {
    const auto& rows = adjustmentRows();
    if (index < 0 || index >= int64_t(rows.size()))
        return;
    adjustIndex = index;
    effectNameLbl->setText(adjustbtnTEXTArr[size_t(index)]);
    const AdjustmentRow& row = rows[size_t(index)];
    for (SliderStep step : row.steps) {
        switch (step) {
        case SliderStep::Minimum:
            effectSlider->setMinimumValue(row.minimum);
            break;
        case SliderStep::Maximum:
            effectSlider->setMaximumValue(row.maximum);
            break;
        case SliderStep::Value:
            effectSlider->setValue(float(this->*row.value));
            break;
        case SliderStep::Continuous:
            effectSlider->setContinuous(true);
            break;
        }
    }
    effectTag = index + 1;
    adjustCollection->reloadData();
}

void BackplayViewController::startTextEntry() {
    isTextNew = true;
    textBox->becomeFirstResponder();
    view()->bringSubviewToFront(textView);
    animatePanel(slideInDuration, [this] { showTextPanel(); });
}

void BackplayViewController::showTextPanel() {
    view()->bringSubviewToFront(textView);
    textView->setHidden(false);
    view()->layoutIfNeeded();
}

} // namespace lumora
