/*
 * Implements the two-thumb slider as a control with three child views: one track and two thumbs,
 * each holding a raw pointer back to the slider and reading its values when drawn. Every value or
 * bound setter recomputes the child frames at once, while colour and shape setters only ask for a
 * redraw. A touch that starts on a thumb highlights it. Each later move turns the horizontal
 * distance since the last move into a value change, clamps that thumb against the other one and
 * the bounds, and relays the frames. Ending the touch clears both highlights.
 */
#include "common/RangeSlider.h"

#include "common/RangeSliderThumbLayer.h"
#include "common/RangeSliderTrackLayer.h"
#include "ui/Screen.h"
#include "ui/Touch.h"

#include <algorithm>

namespace lumora {

RangeSlider::RangeSlider() : RangeSlider(gfx::Rect{}) {}

RangeSlider::RangeSlider(const gfx::Rect& frame)
    : Control(frame), trackLayer_(std::make_shared<RangeSliderTrackLayer>()),
      lowerThumbLayer_(std::make_shared<RangeSliderThumbLayer>()),
      upperThumbLayer_(std::make_shared<RangeSliderThumbLayer>()) {
    // The child views are set up in the constructor, so the back-pointers exist before any draw.
    // Until then the layers' draw returns early.
    setupLayers();
}

void RangeSlider::setupLayers() {
    setBackgroundColor(gfx::Color::clear());
    // The drawing scale of the main screen is read once here; it is not updated later.
    double scale = ui::Screen::main().scale();
    trackLayer_->rangeSlider = this;
    trackLayer_->contentsScale = scale;
    addSubview(trackLayer_);
    lowerThumbLayer_->rangeSlider = this;
    lowerThumbLayer_->contentsScale = scale;
    addSubview(lowerThumbLayer_);
    upperThumbLayer_->rangeSlider = this;
    upperThumbLayer_->contentsScale = scale;
    addSubview(upperThumbLayer_);
    // This places the thumbs for the default 0 and 100 range right away, even though the frame may
    // still be empty.
    updateLayerFrames();
}

// Maps the value range onto the width less one thumb, then shifts by half a thumb, so centres stay
// half a thumb inside each edge. For example, with width 213 and range 0 to 100: value 0 gives
// 6.5, value 50 gives 106.5, and value 100 gives 206.5.
double RangeSlider::positionForValue(double value) const {
    double width = bounds().size.width;
    return (width - thumbWidth) * (value - minimumValue_) / (maximumValue_ - minimumValue_) +
           thumbWidth / 2;
}

// Gives 0.6 of a thumb width, converted into value units over the full width. For example, with
// width 213 and range 0 to 100: 0.6 × 13 × 100 / 213 ≈ 3.66.
double RangeSlider::gapBetweenThumbs() const {
    return 0.6 * thumbWidth * (maximumValue_ - minimumValue_) / bounds().size.width;
}

void RangeSlider::updateLayerFrames() {
    // The thumbs jump to their places: no implicit animation.
    ui::View::performWithoutAnimation([this] {
        gfx::Rect area = bounds();
        // The track keeps only the middle third of the height: a third is taken off the top and a
        // third off the bottom.
        trackLayer_->setFrame(area.insetBy(0, area.size.height / 3));
        trackLayer_->setNeedsDisplay();
        double lowerCenter = positionForValue(lowerValue_);
        // Each thumb is 13 wide and 50 tall and starts 5 above the top, whatever the control's
        // height.
        lowerThumbLayer_->setFrame({lowerCenter - thumbWidth / 2, -5, thumbWidth, 50});
        lowerThumbLayer_->setNeedsDisplay();
        double upperCenter = positionForValue(upperValue_);
        upperThumbLayer_->setFrame({upperCenter - thumbWidth / 2, -5, thumbWidth, 50});
        upperThumbLayer_->setNeedsDisplay();
    });
}

void RangeSlider::redrawThumbs() {
    lowerThumbLayer_->setNeedsDisplay();
    upperThumbLayer_->setNeedsDisplay();
}

// None of the value and bound setters clamps its value or checks it against the others. Each one
// just stores it and relays the frames.
void RangeSlider::setMinimumValue(double value) {
    minimumValue_ = value;
    updateLayerFrames();
}

void RangeSlider::setMaximumValue(double value) {
    maximumValue_ = value;
    updateLayerFrames();
}

void RangeSlider::setLowerValue(double value) {
    lowerValue_ = value;
    updateLayerFrames();
}

void RangeSlider::setUpperValue(double value) {
    upperValue_ = value;
    updateLayerFrames();
}

void RangeSlider::setTrackTintColor(gfx::Color color) {
    trackTintColor_ = color;
    trackLayer_->setNeedsDisplay();
}

void RangeSlider::setTrackHighlightTintColor(gfx::Color color) {
    trackHighlightTintColor_ = color;
    trackLayer_->setNeedsDisplay();
}

void RangeSlider::setThumbTintColor(gfx::Color color) {
    thumbTintColor_ = color;
    redrawThumbs();
}

void RangeSlider::setThumbBorderColor(gfx::Color color) {
    thumbBorderColor_ = color;
    // The thumbs stroke with their own colour and line width rather than reading the slider's, so
    // both setters copy the value into each thumb.
    lowerThumbLayer_->strokeColor = color;
    upperThumbLayer_->strokeColor = color;
    redrawThumbs();
}

void RangeSlider::setThumbBorderWidth(double width) {
    thumbBorderWidth_ = width;
    lowerThumbLayer_->lineWidth = width;
    upperThumbLayer_->lineWidth = width;
    redrawThumbs();
}

void RangeSlider::setCurvaceousness(double value) {
    curvaceousness_ = std::clamp(value, 0.0, 1.0);
    trackLayer_->setNeedsDisplay();
    redrawThumbs();
}

void RangeSlider::setFrame(const gfx::Rect& frame) {
    View::setFrame(frame);
    updateLayerFrames();
}

bool RangeSlider::setProperty(const std::string& name, const PropertyValue& value) {
    const bool* flag = std::get_if<bool>(&value);
    const double* number = std::get_if<double>(&value);
    const gfx::Color* color = std::get_if<gfx::Color>(&value);
    const gfx::Rect* rect = std::get_if<gfx::Rect>(&value);
    // A branch runs only when both the name and the kind of value match. For example, "lowerValue"
    // given a bool falls through to the final else and returns false.
    if (name == "lowerLayerSelected" && flag)
        setLowerLayerSelected(*flag);
    else if (name == "minimumValue" && number)
        setMinimumValue(*number);
    else if (name == "maximumValue" && number)
        setMaximumValue(*number);
    else if (name == "lowerValue" && number)
        setLowerValue(*number);
    else if (name == "upperValue" && number)
        setUpperValue(*number);
    else if (name == "trackTintColor" && color)
        setTrackTintColor(*color);
    else if (name == "trackHighlightTintColor" && color)
        setTrackHighlightTintColor(*color);
    else if (name == "thumbTintColor" && color)
        setThumbTintColor(*color);
    else if (name == "thumbBorderColor" && color)
        setThumbBorderColor(*color);
    else if (name == "thumbBorderWidth" && number)
        setThumbBorderWidth(*number);
    else if (name == "curvaceousness" && number)
        setCurvaceousness(*number);
    else if (name == "frame" && rect)
        setFrame(*rect);
    else
        return false;
    return true;
}

void RangeSlider::layoutSubviews() {
    Control::layoutSubviews();
    updateLayerFrames();
}

bool RangeSlider::beginTracking(const ui::Touch& touch, const ui::Event&) {
    previouslocation_ = touch.location(this);
    // The lower thumb is tested first, so where the two thumbs overlap, the lower one takes the
    // touch.
    if (lowerThumbLayer_->frame().contains(previouslocation_)) {
        lowerThumbLayer_->highlighted = true;
        lowerThumbLayer_->setNeedsDisplay();
    } else if (upperThumbLayer_->frame().contains(previouslocation_)) {
        upperThumbLayer_->highlighted = true;
        upperThumbLayer_->setNeedsDisplay();
    }
    // The selected side is updated only when a thumb was hit; a touch that misses both thumbs
    // leaves it as it was.
    if (lowerThumbLayer_->highlighted || upperThumbLayer_->highlighted)
        lowerLayerSelected_ = lowerThumbLayer_->highlighted;
    return lowerThumbLayer_->highlighted || upperThumbLayer_->highlighted;
}

bool RangeSlider::continueTracking(const ui::Touch& touch, const ui::Event&) {
    gfx::Point location = touch.location(this);
    gfx::Rect area = bounds();
    double deltaLocation = location.x - previouslocation_.x;
    // The change is measured from the previous move, not from where the touch began. For example,
    // with width 300, height 30 and range 0 to 100, a 27-point move gives 100 × 27 / 270 = 10.
    double deltaValue =
        (maximumValue_ - minimumValue_) * deltaLocation / (area.size.width - area.size.height);
    previouslocation_ = location;

    bool moved = false;
    if (lowerThumbLayer_->highlighted) {
        // The gap to the upper value is applied last and wins.
        lowerValue_ = std::min(std::max(lowerValue_ + deltaValue, minimumValue_),
                               upperValue_ - gapBetweenThumbs());
        moved = true;
    } else if (upperThumbLayer_->highlighted) {
        // The maximum is applied last and wins.
        upperValue_ = std::min(std::max(upperValue_ + deltaValue, lowerValue_ + gapBetweenThumbs()),
                               maximumValue_);
        moved = true;
    }
    if (moved)
        updateLayerFrames();
    // Value-changed is sent on every move, even when neither thumb is highlighted.
    sendActions(ui::ControlEvent::ValueChanged);
    return true;
}

void RangeSlider::endTracking(const ui::Touch*, const ui::Event&) {
    lowerThumbLayer_->highlighted = false;
    upperThumbLayer_->highlighted = false;
    // Both highlights are cleared, whichever thumb was dragged, and the thumbs are redrawn without
    // the darker wash.
    redrawThumbs();
}

} // namespace lumora
