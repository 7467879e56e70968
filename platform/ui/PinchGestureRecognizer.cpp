/*
 * Measures a pinch as the base value times the current finger spread over the spread recorded by
 * startMeasuring.
 */
#include "ui/PinchGestureRecognizer.h"

#include <cmath>

namespace lumora::ui {

// The spread must change by 4% before a pinch begins.
PinchGestureRecognizer::PinchGestureRecognizer()
    : TwoFingerGestureRecognizer(SyntheticGesture::Pinch, Steps::Multiply, 0.04) {}

void PinchGestureRecognizer::setScale(double scale) {
    setValue(scale);
    // Re-recording the spread makes later scales relative to now. For example, set 1 at spread 200
    // and the scale reads 1.5 at spread 300.
    startMeasuring();
}

void PinchGestureRecognizer::startMeasuring() {
    gfx::Point v = fingerVector();
    baseSpread_ = std::hypot(v.x, v.y);
}

std::optional<double> PinchGestureRecognizer::measure(double base) {
    // A zero spread gives no measurement rather than dividing by zero.
    if (baseSpread_ <= 0)
        return std::nullopt;
    gfx::Point v = fingerVector();
    return base * std::hypot(v.x, v.y) / baseSpread_;
}

} // namespace lumora::ui
