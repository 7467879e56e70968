#pragma once

#include "ui/GestureRecognizer.h"

namespace lumora::ui {

// Two fingers turning about each other. `rotation` is the angle in radians
// (clockwise on screen positive) turned since the gesture began or since
// the app last set it.
class RotationGestureRecognizer : public GestureRecognizer {
public:
    double rotation() const { return rotation_; }
    void setRotation(double radians);
    double velocity() const { return velocity_; }

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

    bool acceptsSynthetic(SyntheticGesture kind) const override {
        return kind == SyntheticGesture::Rotation;
    }
    // Adds `value` radians to the rotation and moves to `state`.
    void applySynthetic(SyntheticGesture kind, State state, double value,
                        gfx::Point translation) override;

private:
    double angle() const;

    double rotation_ = 0;
    double baseRotation_ = 0;
    double baseAngle_ = 0;
    double lastAngle_ = 0;
    double unwrapped_ = 0; // the fingers' angle, followed past ±pi
    double velocity_ = 0;
    double lastTime_ = 0;
};

} // namespace lumora::ui
