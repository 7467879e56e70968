#include "ui/RotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace lumora::ui {

// The fingers must turn 0.07 radians (about 4°) before a rotation begins.
RotationGestureRecognizer::RotationGestureRecognizer()
    : TwoFingerGestureRecognizer(SyntheticGesture::Rotation, Steps::Add, 0.07) {}

double RotationGestureRecognizer::angle() const {
    gfx::Point v = fingerVector();
    return std::atan2(v.y, v.x);
}

void RotationGestureRecognizer::setRotation(double radians) {
    setValue(radians);
    baseAngle_ = unwrapped_;
}

void RotationGestureRecognizer::startMeasuring() {
    lastAngle_ = unwrapped_ = baseAngle_ = angle();
}

std::optional<double> RotationGestureRecognizer::measure(double base) {
    double a = angle();
    double step = a - lastAngle_;
    // Follow the shortest way round, so crossing ±pi does not jump a turn.
    while (step > std::numbers::pi)
        step -= 2 * std::numbers::pi;
    while (step < -std::numbers::pi)
        step += 2 * std::numbers::pi;
    lastAngle_ = a;
    unwrapped_ += step;
    return base + (unwrapped_ - baseAngle_);
}

} // namespace lumora::ui
