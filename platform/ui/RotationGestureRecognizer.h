#pragma once

#include "ui/TwoFingerGestureRecognizer.h"

namespace lumora::ui {

// Two fingers turning about each other. `rotation` is the angle in radians
// (clockwise on screen positive) turned since the gesture began or since
// the app last set it. `velocity` is in radians per second; a synthetic
// rotation adds its value to the rotation.
class RotationGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    RotationGestureRecognizer();

    double rotation() const { return value(); }
    void setRotation(double radians);

private:
    // The fingers' angle now; y grows downwards, so it grows clockwise.
    double angle() const;
    void startMeasuring() override;
    std::optional<double> measure(double base) override;

    double baseAngle_ = 0;
    double lastAngle_ = 0;
    double unwrapped_ = 0; // the fingers' angle, followed past ±pi
};

} // namespace lumora::ui
