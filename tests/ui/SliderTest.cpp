/*
 * Tests Slider rules that need no window first: clamping, single precision, a minimum raised above
 * the maximum, and thumb image fallback. The SliderDrag fixture then drags a slider with range
 * 0...200 in a window and records the value sent with each ValueChanged event, showing continuous
 * and non-continuous reporting, clamping at the range ends, and that touches away from the thumb
 * are ignored.
 */
#include "ui/Slider.h"

#include "UiTestSupport.h"

#include <memory>

namespace ui = lumora::ui;

namespace {

// A slider left at [0, startMaximum] by the previous row, then given a row's
// settings in the row's order: 'n' minimum, 'v' value, 'x' maximum.
struct RangeSettings {
    const char* name;
    float startMaximum;
    // Letters are applied left to right, and each setter clamps the value against the range as it
    // stands at that moment.
    const char* order;
    float minimum, value, maximum;
    float expectedValue;
};

} // namespace

TEST(Slider, ClampsEachSettingAgainstTheRangeOfThatMoment) {
    // Tracing row 1: value 0.9 fits in 0...180, then the maximum drops to 0.8 and pulls the value
    // down with it. Row 2: the maximum is still 0.8, so 0.9 is clamped, and raising the maximum
    // later leaves 0.8. Row 3: the maximum becomes 180 first, so 120 fits. Row 4: 0.1 is below the
    // new minimum, so it becomes 0.3.
    const RangeSettings cases[] = {
        {"value in before the maximum comes down", 180, "nvx", 0, 0.9f, 0.8f, 0.8f},
        {"value in while the maximum is still low", 0.8f, "nvx", 0.3f, 0.9f, 1.0f, 0.8f},
        {"maximum set first keeps the value", 16000, "xnv", 0, 120, 180, 120},
        {"value below the new minimum", 0.8f, "nvx", 0.3f, 0.1f, 1.0f, 0.3f},
    };
    for (const auto& c : cases) {
        ui::Slider slider;
        slider.setMinimumValue(0);
        slider.setMaximumValue(c.startMaximum);
        slider.setValue(0.5f);
        for (const char* step = c.order; *step; ++step) {
            if (*step == 'n')
                slider.setMinimumValue(c.minimum);
            else if (*step == 'v')
                slider.setValue(c.value);
            else
                slider.setMaximumValue(c.maximum);
        }
        // Exact equality holds because every expected value is one of the float inputs, stored
        // unchanged.
        EXPECT_EQ(slider.value(), c.expectedValue) << c.name;
    }
}

TEST(Slider, WorksInSinglePrecision) {
    ui::Slider slider;
    slider.setMaximumValue(1.0f);
    slider.setValue(static_cast<float>(0.7)); // a stored double narrowed on the way in
    EXPECT_EQ(slider.value(), 0.7f);
    // 0.7f widened to double differs from 0.7, which shows the value is kept in float.
    EXPECT_NE(static_cast<double>(slider.value()), 0.7);
}

TEST(Slider, MovingTheMinimumAboveTheMaximumCarriesTheMaximum) {
    ui::Slider slider;
    slider.setMaximumValue(1);
    // Raising the minimum to 5, above the maximum of 1, lifts the maximum to 5 and clamps the
    // value to 5 as well.
    slider.setMinimumValue(5);
    EXPECT_EQ(slider.maximumValue(), 5);
    EXPECT_EQ(slider.value(), 5);
}

TEST(Slider, ThumbImageFallsBackToTheNormalOne) {
    ui::Slider slider;
    EXPECT_FALSE(slider.currentThumbImage().has_value());
    // A 4 × 4 RGBA image needs 64 bytes, all set to 255.
    std::vector<std::uint8_t> px(4 * 4 * 4, 255);
    auto image = lumora::gfx::Image::fromPixels(4, 4, px);
    slider.setThumbImage(image, ui::ControlStateNormal);
    // No highlighted image was set, so the normal one is returned.
    ASSERT_TRUE(slider.thumbImage(ui::ControlStateHighlighted).has_value());
    EXPECT_EQ(slider.thumbImage(ui::ControlStateHighlighted)->size(), image.size());
}

class SliderDrag : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        // The slider spans x 20...248. Its 200 points of travel match the 0...200 range, so the
        // value changes by one per point.
        slider = std::make_shared<ui::Slider>(lumora::gfx::Rect{20, 100, 228, 40});
        slider->setMinimumValue(0);
        slider->setMaximumValue(200);
        slider->setValue(0);
        // Records the value carried by each ValueChanged event.
        slider->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control& c) {
            sent.push_back(static_cast<ui::Slider&>(c).value());
        });
        window->addSubview(slider);
    }
    // The default thumb is 28 wide, so 200 points of travel on a 228-point slider.
    void drag(double fromX, double toX) {
        // y 120 is the vertical middle of the slider's 100...140 band.
        window->touchDown(1, {fromX, 120});
        window->touchMove(1, {(fromX + toX) / 2, 120});
        window->touchMove(1, {toX, 120});
        window->touchUp(1, {toX, 120});
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Slider> slider;
    std::vector<float> sent;
};

TEST_F(SliderDrag, ContinuousSliderReportsEveryStep) {
    // At value 0 the thumb's centre is 20 + 14 = 34. The midpoint move to 84 sends 50, and the
    // move to 134 sends 100.
    drag(34, 134); // grab the thumb at its centre, move 100 points
    EXPECT_FLOAT_EQ(slider->value(), 100);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[0], 50);
    EXPECT_FLOAT_EQ(sent[1], 100);
}

TEST_F(SliderDrag, NonContinuousSliderReportsOnceAtTheEnd) {
    // When not continuous, a single event carries the final value at touch up.
    slider->setContinuous(false);
    drag(34, 134);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0], 100);
}

TEST_F(SliderDrag, DragStopsAtTheEndsOfTheRange) {
    // A 366-point move would mean a value of 366, which is held at 200.
    drag(34, 400);
    EXPECT_FLOAT_EQ(slider->value(), 200);
}

TEST_F(SliderDrag, TouchAwayFromTheThumbMovesNothing) {
    // x 200 lies far from the thumb at 20...48, so the drag moves nothing and sends nothing.
    drag(200, 240);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_TRUE(sent.empty());
}
