/*
 * Tests RangeSlider, a control with a track layer and lower and upper thumb layers inside a
 * window. The fixture places a 300×30 slider in a 390×844 window, runs on a manual clock and
 * counts ValueChanged events. `drag` sends touch down, moves and touch up through the window, and
 * returns how many events the moves sent. The tests cover defaults and layout, curvaceousness
 * clamping, values set in code, drag limits and the gap, which thumb a touch picks, properties set
 * by name, and rendered pixels.
 */
#include "common/RangeSlider.h"

#include "common/RangeSliderThumbLayer.h"
#include "common/RangeSliderTrackLayer.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A 300 by 30 slider at (20, 100) in a window: W − thumbWidth = 287,
// W − H = 270, gap = 0.6 × 13 × 100 / 300 = 2.6.
struct RangeSliderFixture : testing::Test {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RangeSlider> slider;
    int valueChanges = 0;
    // Incremented after every drag, so no touch id is reused across drags.
    int finger = 1;

    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 390, 844});
        slider = std::make_shared<RangeSlider>(gfx::Rect{20, 100, 300, 30});
        slider->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) { ++valueChanges; });
        window->addSubview(slider);
    }
    void TearDown() override {
        // Pending run-loop work is drained before the real clock is restored.
        foundation::RunLoop::main().runUntilIdle();
        foundation::Clock::useReal();
    }

    // Maps a value in the default range 0 to 100 to a thumb's midX in slider coordinates. The
    // 13-wide thumbs travel 287 points, so 0 maps to 6.5, 20 to 63.9 and 100 to 293.5.
    static double center(double value) { return 287 * value / 100 + 6.5; }

    // A drag from a point of the slider through each x offset in turn.
    int drag(gfx::Point from, std::initializer_list<double> offsets) {
        int changesBefore = valueChanges;
        // `from` is in slider coordinates; adding the slider's frame origin (20, 100) gives window
        // coordinates.
        gfx::Point start{from.x + 20, from.y + 100};
        window->touchDown(finger, start);
        for (double dx : offsets)
            window->touchMove(finger, {start.x + dx, start.y});
        int duringDrag = valueChanges - changesBefore;
        // The touch ends at the last offset, or at the start point when no offsets were given.
        window->touchUp(finger, {start.x + (offsets.size() ? *(offsets.end() - 1) : 0), start.y});
        EXPECT_EQ(valueChanges - changesBefore, duringDrag) << "the end of a touch sends nothing";
        ++finger;
        return duringDrag;
    }
};

} // namespace

// The track is the middle third of the slider's height. Each thumb is 13 wide and 50 tall at y −5,
// so it reaches past the 30-point slider. The upper thumb sits at x 287 = 300 − 13, and the
// subview order draws it on top.
TEST_F(RangeSliderFixture, StartsWithTheDefaultsAndThumbsAtBothEnds) {
    EXPECT_EQ(slider->minimumValue(), 0);
    EXPECT_EQ(slider->maximumValue(), 100);
    EXPECT_EQ(slider->lowerValue(), 0);
    EXPECT_EQ(slider->upperValue(), 100);
    EXPECT_EQ(slider->thumbTintColor(), gfx::Color::white());
    EXPECT_EQ(slider->trackTintColor(), gfx::Color::clear());
    EXPECT_EQ(slider->thumbBorderWidth(), 0.5);
    EXPECT_EQ(slider->curvaceousness(), 1.0);
    EXPECT_EQ(slider->trackLayer().frame(), (gfx::Rect{0, 10, 300, 10}));
    EXPECT_EQ(slider->lowerThumbLayer().frame(), (gfx::Rect{0, -5, 13, 50}));
    EXPECT_EQ(slider->upperThumbLayer().frame(), (gfx::Rect{287, -5, 13, 50}));
    EXPECT_EQ(slider->trackLayer().rangeSlider, slider.get());
    EXPECT_EQ(slider->lowerThumbLayer().rangeSlider, slider.get());
    // Upper thumb above the lower one, both above the track.
    const auto& layers = slider->subviews();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].get(), &slider->trackLayer());
    EXPECT_EQ(layers[2].get(), &slider->upperThumbLayer());
}

// Values are clamped to [0, 1], so 2 becomes 1 and −1 becomes 0.
TEST_F(RangeSliderFixture, CurvaceousnessIsKeptWithinZeroAndOne) {
    for (auto [given, kept] : {std::pair{2.0, 1.0}, {-1.0, 0.0}, {0.4, 0.4}, {1.0, 1.0}}) {
        slider->setCurvaceousness(given);
        EXPECT_EQ(slider->curvaceousness(), kept) << given;
    }
}

// Setters called from code enforce neither order nor gap, so lower 60 above upper 20 is kept, and
// they send no ValueChanged.
TEST_F(RangeSliderFixture, ValuesSetInCodeAreTakenAsTheyComeAndMoveTheThumbs) {
    slider->setUpperValue(20);
    slider->setLowerValue(60);
    EXPECT_EQ(slider->lowerValue(), 60);
    EXPECT_EQ(slider->upperValue(), 20);
    EXPECT_DOUBLE_EQ(slider->lowerThumbLayer().frame().midX(), center(60));
    EXPECT_DOUBLE_EQ(slider->upperThumbLayer().frame().midX(), center(20));
    EXPECT_EQ(valueChanges, 0);
}

TEST_F(RangeSliderFixture, BorderSettingsReachBothThumbs) {
    slider->setThumbBorderColor(gfx::Color::black());
    slider->setThumbBorderWidth(2);
    for (RangeSliderThumbLayer* thumb : {&slider->lowerThumbLayer(), &slider->upperThumbLayer()}) {
        EXPECT_EQ(thumb->strokeColor, gfx::Color::black());
        EXPECT_EQ(thumb->lineWidth, 2);
    }
}

// Each move sends one event, three in all. The last offset, 54, maps to 54 · 100 / (300 − 30) =
// 20. After touch up the lower thumb is no longer highlighted but stays selected. The second drag,
// −27 on the upper thumb, gives 90 and selects the upper thumb.
TEST_F(RangeSliderFixture, DraggingMovesByWidthMinusHeightAndSendsValueChangedOnEveryMove) {
    EXPECT_EQ(drag({center(0), 15}, {27, 54, 54}), 3);
    EXPECT_NEAR(slider->lowerValue(), 20, 1e-9); // 54 × 100 / 270
    EXPECT_TRUE(slider->lowerLayerSelected());
    EXPECT_FALSE(slider->lowerThumbLayer().highlighted);
    EXPECT_DOUBLE_EQ(slider->lowerThumbLayer().frame().midX(), center(20));

    EXPECT_EQ(drag({center(100), 15}, {-27}), 1);
    EXPECT_NEAR(slider->upperValue(), 90, 1e-9);
    EXPECT_FALSE(slider->lowerLayerSelected());
}

// Dragging the lower thumb +250 is stopped at upper − gap = 50 − 2.6 = 47.4, and a −400 drag stops
// at the minimum 0.
TEST_F(RangeSliderFixture, TheLowerThumbStaysAGapBelowTheUpperValue) {
    slider->setUpperValue(50);
    drag({center(0), 15}, {250});
    EXPECT_NEAR(slider->lowerValue(), 50 - 2.6, 1e-9);
    drag({center(slider->lowerValue()), 15}, {-400});
    EXPECT_EQ(slider->lowerValue(), 0);
}

// With upper at 1, the lower cap is 1 − 2.6 = −1.6, below the minimum 0. The drag ends at −1.6, so
// the gap limit is the one that holds.
TEST_F(RangeSliderFixture, TheGapWinsOverTheMinimumForTheLowerThumb) {
    slider->setUpperValue(1);
    drag({center(0), 15}, {-5});
    EXPECT_NEAR(slider->lowerValue(), 1 - 2.6, 1e-9);
}

// Lower at 99 puts the upper thumb's floor at 101.6, above the maximum 100. Dragging either way
// leaves upper at 100, so the maximum holds.
TEST_F(RangeSliderFixture, TheMaximumWinsOverTheGapForTheUpperThumb) {
    slider->setLowerValue(99);
    slider->setUpperValue(100);
    // Both thumbs overlap at the right end; the lower one is taken first, so
    // start on the part of the upper thumb the lower one does not cover.
    double upperOnly = slider->upperThumbLayer().frame().maxX() - 0.5;
    // The start point is x 299.5. The lower thumb at 99 spans 284.13 to 297.13, so this point
    // touches only the upper thumb.
    ASSERT_FALSE(slider->lowerThumbLayer().frame().contains({upperOnly, 15}));
    drag({upperOnly, 15}, {-30});
    EXPECT_EQ(slider->upperValue(), 100);
    drag({upperOnly, 15}, {400});
    EXPECT_EQ(slider->upperValue(), 100);
}

// At 100 both thumbs share one frame. The touch picks the lower thumb, so −27 moves lower to 90
// and leaves upper at 100.
TEST_F(RangeSliderFixture, OverlappingThumbsPickTheLowerOne) {
    slider->setLowerValue(100);
    EXPECT_EQ(drag({center(100), 15}, {-27}), 1);
    EXPECT_NEAR(slider->lowerValue(), 90, 1e-9);
    EXPECT_EQ(slider->upperValue(), 100);
}

// The upper thumb dragged right stays clamped at 100, yet each of the two moves still sends an
// event.
TEST_F(RangeSliderFixture, MovesThatChangeNothingStillSendValueChanged) {
    EXPECT_EQ(drag({center(100), 15}, {20, 40}), 2);
    EXPECT_EQ(slider->upperValue(), 100);
}

// x 150 lies between the thumbs, which span 0–13 and 287–300, so no thumb is hit and the moves
// send nothing.
TEST_F(RangeSliderFixture, ATouchOutsideBothThumbsDoesNothing) {
    EXPECT_EQ(drag({150, 15}, {20, 40}), 0);
    EXPECT_EQ(slider->lowerValue(), 0);
    EXPECT_EQ(slider->upperValue(), 100);
}

// A known name with a matching value type returns true. A Color for maximumValue and the unknown
// "thumbWidth" return false. The value 3 is clamped to 1. In the new 200-wide frame, upper 10 at
// maximum 10 puts the upper thumb at 200 − 13 = 187.
TEST_F(RangeSliderFixture, ScenesSetPropertiesByName) {
    EXPECT_TRUE(slider->setProperty("maximumValue", 10.0));
    EXPECT_TRUE(slider->setProperty("upperValue", 10.0));
    EXPECT_TRUE(slider->setProperty("trackTintColor", gfx::Color::black()));
    EXPECT_TRUE(slider->setProperty("curvaceousness", 3.0));
    EXPECT_TRUE(slider->setProperty("frame", gfx::Rect{0, 0, 200, 20}));
    EXPECT_FALSE(slider->setProperty("maximumValue", gfx::Color::black()));
    EXPECT_FALSE(slider->setProperty("thumbWidth", 20.0));
    EXPECT_EQ(slider->maximumValue(), 10);
    EXPECT_EQ(slider->trackTintColor(), gfx::Color::black());
    EXPECT_EQ(slider->curvaceousness(), 1.0);
    EXPECT_EQ(slider->upperThumbLayer().frame(), (gfx::Rect{187, -5, 13, 50}));
}

// The slider sits at y 10 in a white 300×60 host, so its track covers host rows 20 to 30. x 40 is
// outside the thumbs and below the lower value, so it shows red; x 150 lies between the values, so
// it shows blue; row 15 is above the track, so it shows white.
TEST_F(RangeSliderFixture, DrawsTheTrackAndTheHighlightedSpan) {
    auto host = std::make_shared<ui::View>(gfx::Rect{0, 0, 300, 60});
    host->setBackgroundColor(gfx::Color::white());
    slider->removeFromSuperview();
    slider->setFrame({0, 10, 300, 30});
    host->addSubview(slider);
    slider->setTrackTintColor({1, 0, 0, 1});
    slider->setTrackHighlightTintColor({0, 0, 1, 1});
    slider->setLowerValue(25);
    slider->setUpperValue(75);
    slider->setCurvaceousness(0);
    gfx::Image picture = ui::renderToImage(*host, 1);
    // Track is the middle third of the slider: y 20 to 30 in the host.
    EXPECT_EQ(picture.pixel(40, 25), (gfx::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(picture.pixel(150, 25), (gfx::Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(picture.pixel(150, 15), (gfx::Rgba8{255, 255, 255, 255}));
    // The lower thumb: white fill with a grey outline, over the track.
    double thumb = center(25);
    // center(25) is 78.25 and truncates to 78, which lies inside the lower thumb's span of 71.75
    // to 84.75.
    EXPECT_EQ(picture.pixel(static_cast<int>(thumb), 25), (gfx::Rgba8{255, 255, 255, 255}));
}
