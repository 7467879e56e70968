#pragma once

#include "gfx/Color.h"
#include "gfx/Image.h"
#include "ui/Control.h"

#include <map>
#include <optional>

namespace lumora::ui {

// A horizontal slider over a float range. Each of minimum, maximum and value
// is clamped at the moment it is set, against the range as it stands then,
// so the order of the settings counts: minimum 0, value 0.9, then maximum
// 0.8 leaves the value at 0.8.
class Slider : public Control {
public:
    Slider();
    explicit Slider(const gfx::Rect& frame);

    float minimumValue() const { return minimum_; }
    // Raises the maximum and the value when they fall below it.
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    // Lowers the minimum and the value when they lie above it.
    void setMaximumValue(float maximum);
    float value() const { return value_; }
    // Set in code: clamped, no event sent.
    void setValue(float value);

    // Continuous: value-changed goes out at every step of a drag; otherwise
    // once when the drag ends, if the value changed.
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    // The thumb's picture by state; a state without one uses the normal
    // state's, and without that the slider draws a round white thumb.
    void setThumbImage(std::optional<gfx::Image> image, std::uint32_t state);
    std::optional<gfx::Image> thumbImage(std::uint32_t state) const;
    std::optional<gfx::Image> currentThumbImage() const { return thumbImage(state()); }

    gfx::Color minimumTrackTintColor() const { return minimumTrackTint_; }
    void setMinimumTrackTintColor(gfx::Color c);
    gfx::Color maximumTrackTintColor() const { return maximumTrackTint_; }
    void setMaximumTrackTintColor(gfx::Color c);

    // Where the thumb sits for the current value, in the slider's bounds.
    gfx::Rect thumbRect() const;
    gfx::Rect trackRect() const;

    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event& event) override;

    // While a finger drags the thumb, an ancestor's one-finger pan may not
    // take that finger: the drag moves the slider, not what holds it.
    bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;

private:
    gfx::Size thumbSize() const;

    float minimum_ = 0;
    float maximum_ = 1;
    float value_ = 0.5f;
    bool continuous_ = true;
    std::map<std::uint32_t, gfx::Image> thumbImages_;
    gfx::Color minimumTrackTint_ = gfx::Color::rgb(0, 122, 255);
    gfx::Color maximumTrackTint_ = gfx::Color::rgb(120, 120, 128, 0.2);

    // Drag bookkeeping.
    double dragStartX_ = 0;
    float dragStartValue_ = 0;
    int thumbTouch_ = -1;
};

} // namespace lumora::ui
