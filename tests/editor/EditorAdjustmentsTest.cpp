/*
 * Drives the editor's adjustment panel end to end and compares its output, pixel for pixel, with
 * filters applied directly. openWithPicture loads a clip and plants a synthetic still in
 * currentImg. adjust then picks a bar row, moves effectSlider and pumps the run loop until
 * effectSliderChanged has filled backUpImg. Each result must be built from currentImg, shown in
 * rearImageView and stored in the matching value field, while currentImg changes only when
 * adjustDone commits backUpImg. expectedResult mirrors the seven rows, effectTag 1 to 7, with the
 * hue row handled by its own filter.
 */
#include "EditorTestSupport.h"
#include "editor/AdjustCell.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "imaging/HueFilter.h"
#include "media/Player.h"
#include "testing/MediaFixtures.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"

#include <vector>

using namespace lumora;

namespace {

// A small picture with every hue and brightness in it.
gfx::Image colorfulPicture() {
    // The picture is 32 by 16 pixels. Red rises 8 per column up to 248, green rises 16 per row up
    // to 240, blue falls from 255 by 4 per column, and alpha stays 255.
    const int width = 32, height = 16;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 8), uint8_t(y * 16), uint8_t(255 - x * 4), 255});
    return gfx::Image::fromStraightPixels(width, height, rgba, 2);
}

// The adjustment as its row describes it, applied to the picture directly.
std::optional<gfx::Image> expectedResult(int effectTag, double value, const gfx::Image& picture) {
    // Tag 4 goes through HueFilter and returns before the table is used, so the table's fourth row
    // is an empty placeholder.
    if (effectTag == 4)
        return imaging::HueFilter(float(value)).apply({picture});
    struct Row {
        const char* filter;
        std::vector<std::pair<const char*, imaging::ParameterValue>> values;
    };
    // The table is indexed by effectTag − 1, so effectTag must be 1 to 7. The temperature row
    // offsets the neutral from a fixed 6500 target, so a value of 0 makes both equal;
    // NeutralTemperatureKeepsTheColors relies on this.
    std::vector<Row> rows{
        {"CIColorControls", {{imaging::kInputBrightnessKey, value}}},
        {"CIColorControls", {{imaging::kInputContrastKey, value}}},
        {"CIColorControls", {{imaging::kInputSaturationKey, value}}},
        {"", {}},
        {"CIUnsharpMask", {{imaging::kInputRadiusKey, 7.0}, {imaging::kInputIntensityKey, value}}},
        {"CITemperatureAndTint",
         {{imaging::kInputNeutralKey, imaging::Vector{value + 6500, 0}},
          {imaging::kInputTargetNeutralKey, imaging::Vector{6500, 0}}}},
        {"CIVignette", {{imaging::kInputIntensityKey, -5.0}, {imaging::kInputRadiusKey, value}}},
    };
    const Row& row = rows[size_t(effectTag - 1)];
    auto filter = imaging::Filter::make(row.filter);
    // EXPECT_TRUE is used here because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(filter);
    filter->setInputImage(imaging::Picture::fromImage(picture));
    for (const auto& [key, v] : row.values)
        EXPECT_TRUE(filter->setValue(key, v));
    auto output = filter->outputImage();
    EXPECT_TRUE(output);
    // Renders the filter's output to an image, so the caller can compare RGBA bytes with what the
    // editor produced.
    return imaging::Context{}.render(*output);
}

class EditorAdjustmentsTest : public EditorTest {
protected:
    std::shared_ptr<BackplayViewController> openWithPicture() {
        auto editor = openEditor(writeClip("clip.mov", false), 0);
        // The still is set directly on currentImg, bypassing the panel's own frame grab, so the
        // input pixels are known exactly.
        editor->currentImg = colorfulPicture();
        return editor;
    }

    // Picks the row in the bar, moves the slider and waits for the result.
    static void adjust(BackplayViewController& editor, int effectTag, float value) {
        // The row index is effectTag − 1. Selecting the row sets up the slider's range and
        // effectTag before the value is set.
        editor.didSelectItem(*editor.adjustCollection, ui::IndexPath::forItem(effectTag - 1));
        editor.effectSlider->setValue(value);
        // Clearing backUpImg lets the wait below tell a fresh result from the previous one;
        // without it the wait would succeed at once.
        editor.backUpImg = gfx::Image{};
        editor.effectSliderChanged(editor.effectSlider);
        // The result arrives asynchronously, so the run loop is pumped until backUpImg is
        // non-empty.
        EXPECT_TRUE(pumpUntil([&] { return !editor.backUpImg.isEmpty(); }));
    }
};

TEST_F(EditorAdjustmentsTest, EachAdjustmentStartsFromTheStillPictureAndStoresItsValue) {
    struct Case {
        int effectTag;
        float minimum, maximum, value;
        // Points to the editor field that must receive the slider value as a double.
        double BackplayViewController::*stored;
    };
    using E = BackplayViewController;
    auto editor = openWithPicture();
    gfx::Image still = editor->currentImg;
    for (const Case& c :
         {Case{1, 0, 0.8f, 0.3f, &E::brightnessValue}, Case{2, 0.3f, 1.0f, 0.6f, &E::contrastValue},
          Case{3, 0.3f, 1.0f, 0.4f, &E::saturationValue}, Case{4, 0, 180, 90, &E::hueValue},
          Case{5, 0, 1, 0.9f, &E::sharpenValue}, Case{6, 0, 16000, 4000, &E::tempValue},
          Case{7, 0, 6, 1.5f, &E::VignetteValue}}) {
        SCOPED_TRACE(c.effectTag);
        // The flag is reset each round, so each adjustment is seen to set it by itself.
        editor->isAdjustTapped = false;
        adjust(*editor, c.effectTag, c.value);
        EXPECT_FLOAT_EQ(editor->effectSlider->minimumValue(), c.minimum);
        EXPECT_FLOAT_EQ(editor->effectSlider->maximumValue(), c.maximum);
        // The float value is widened to double, so 0.3f is compared with its own double value, not
        // with 0.3.
        EXPECT_DOUBLE_EQ((*editor).*c.stored, double(c.value));
        EXPECT_TRUE(editor->isAdjustTapped);
        // Made from the still picture, not from the previous result.
        auto expected = expectedResult(c.effectTag, c.value, still);
        ASSERT_TRUE(expected);
        EXPECT_EQ(editor->backUpImg.rgbaPixels(), expected->rgbaPixels());
        EXPECT_EQ(editor->backUpImg.scale(), still.scale());
        ASSERT_TRUE(editor->rearImageView->image());
        EXPECT_EQ(editor->rearImageView->image()->rgbaPixels(), expected->rgbaPixels());
        // Adjusting leaves the still untouched; only adjustDone replaces it.
        EXPECT_EQ(editor->currentImg.rgbaPixels(), still.rgbaPixels());
    }
}

TEST_F(EditorAdjustmentsTest, EachBarRowShowsTheAdjustmentItsSliderApplies) {
    struct Case {
        const char* name;
        const char* icon;
        const char* selectedIcon;
        float value;
    };
    const std::vector<Case> rows{{"Brightness", "brightness", "brightness1", 0.3f},
                                 {"Contrast", "contrast", "contrast1", 0.6f},
                                 {"Saturation", "saturation", "saturation1", 0.4f},
                                 {"Hue", "hue", "hue1", 90},
                                 {"Sharpness", "sharpen", "sharpen1", 0.9f},
                                 {"Temp", "temp", "temp1", 4000},
                                 {"Vignette", "vignette", "vignette1", 1.5f}};
    // Asks the editor, as data source, for the cell at row. Returns that cell's icon bytes, or an
    // empty vector when no picture is shown.
    auto iconShown = [](BackplayViewController& editor, size_t row) {
        auto cell = editor.cellForItem(*editor.adjustCollection, ui::IndexPath::forItem(int(row)));
        auto* adjustment = dynamic_cast<AdjustCell*>(cell.get());
        EXPECT_NE(adjustment, nullptr);
        EXPECT_EQ(adjustment->adjustLblName->text(), editor.adjustbtnTEXTArr[row]);
        auto shown = adjustment->adjustImageView->image();
        return shown ? shown->rgbaPixels() : std::vector<uint8_t>{};
    };
    auto picture = [](const char* name) {
        auto named = gfx::Image::named(name);
        EXPECT_TRUE(named) << name;
        return named ? named->rgbaPixels() : std::vector<uint8_t>{};
    };
    auto editor = openWithPicture();
    gfx::Image still = editor->currentImg;
    ASSERT_EQ(editor->numberOfItems(*editor->adjustCollection, 0), int(rows.size()));
    for (size_t row = 0; row < rows.size(); ++row) {
        const Case& c = rows[row];
        SCOPED_TRACE(c.name);
        int effectTag = int(row) + 1;
        adjust(*editor, effectTag, c.value);
        EXPECT_EQ(editor->adjustbtnTEXTArr[row], c.name);
        EXPECT_EQ(editor->effectNameLbl->text(), c.name);
        EXPECT_EQ(iconShown(*editor, row), picture(c.selectedIcon));
        // The following row, wrapping from the last row to the first, must show its plain icon, so
        // only the tapped row is highlighted.
        size_t next = (row + 1) % rows.size();
        EXPECT_EQ(iconShown(*editor, next), picture(rows[next].icon));
        auto expected = expectedResult(effectTag, c.value, still);
        ASSERT_TRUE(expected);
        EXPECT_EQ(editor->backUpImg.rgbaPixels(), expected->rgbaPixels());
    }
}

TEST_F(EditorAdjustmentsTest, DoneMakesTheResultTheNextStartingPointAndCancelDoesNot) {
    auto editor = openWithPicture();
    gfx::Image still = editor->currentImg;
    // Cancel discards this brightened result. A second brightening then goes through Done, which
    // must make it the input for the contrast step that follows.
    adjust(*editor, 1, 0.5f);
    editor->adjustCancel(nullptr);
    EXPECT_EQ(editor->currentImg.rgbaPixels(), still.rgbaPixels());
    adjust(*editor, 1, 0.5f);
    gfx::Image brightened = editor->backUpImg;
    editor->adjustDone(nullptr);
    EXPECT_EQ(editor->currentImg.rgbaPixels(), brightened.rgbaPixels());
    adjust(*editor, 2, 0.5f);
    // The contrast result must equal contrast applied to the brightened picture, not to the
    // original still.
    EXPECT_EQ(editor->backUpImg.rgbaPixels(), expectedResult(2, 0.5, brightened)->rgbaPixels());
}

TEST_F(EditorAdjustmentsTest, NeutralTemperatureKeepsTheColors) {
    auto editor = openWithPicture();
    adjust(*editor, 6, 0);
    // Straight, unpremultiplied bytes are compared with a tolerance of 1 per channel, allowing for
    // rounding in the render.
    auto before = editor->currentImg.straightRgbaPixels();
    auto after = editor->backUpImg.straightRgbaPixels();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(int(before[i]), int(after[i]), 1) << i;
}

TEST_F(EditorAdjustmentsTest, WithoutAPictureOnlyTheValueIsStored) {
    // No still is planted, so currentImg stays empty after opening.
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    ASSERT_TRUE(editor->currentImg.isEmpty());
    editor->effectSlider->setValue(0.7f);
    // No row was picked, so the slider change is stored as brightness.
    editor->effectSliderChanged(editor->effectSlider);
    // No result is expected, so the loop is drained once instead of waiting on a condition.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(editor->brightnessValue, double(0.7f));
    EXPECT_TRUE(editor->backUpImg.isEmpty());
    EXPECT_FALSE(editor->rearImageView->image());
}

TEST_F(EditorAdjustmentsTest, OpeningThePanelTakesTheVideosPictureWhereThePreviewStands) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    foundation::RunLoop::main().runUntilIdle();
    editor->player->pause();
    // Seeks to 5/12 s and waits until the player reports exactly that time, so the panel grabs a
    // known frame. The frame read there must carry index 5.
    editor->player->seek(media::Time::make(5, 12));
    ASSERT_TRUE(
        pumpUntil([&] { return editor->player->currentTime() == media::Time::make(5, 12); }));
    // Opening the panel grabs the frame under the preview into currentImg, copies it to
    // resizedImage, and shows rearImageView with the panel's bottom constraint at 0.
    editor->showAdjustPanel(nullptr);
    ASSERT_FALSE(editor->currentImg.isEmpty());
    EXPECT_EQ(editor->currentImg.pixelWidth(), 160);
    EXPECT_EQ(lumora::testing::readFrameIndex(editor->currentImg), 5);
    EXPECT_EQ(editor->resizedImage.rgbaPixels(), editor->currentImg.rgbaPixels());
    EXPECT_TRUE(editor->rearImageView->superview());
    EXPECT_FALSE(editor->rearImageView->isHidden());
    EXPECT_EQ(editor->adjustViewBottomConstraint->constant(), 0);
    // A slider change shows its result there.
    adjust(*editor, 1, 0.5f);
    EXPECT_EQ(editor->rearImageView->image()->rgbaPixels(), editor->backUpImg.rgbaPixels());
    // Done hides the rear view again.
    editor->adjustDone(nullptr);
    EXPECT_TRUE(editor->rearImageView->isHidden());
}

} // namespace
