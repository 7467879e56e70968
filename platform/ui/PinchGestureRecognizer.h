#pragma once

#include "ui/GestureRecognizer.h"

namespace lumora::ui {

// Two fingers moving apart or together. `scale` is the distance between
// them over the distance when the gesture began; an app that sets it back
// to 1 after each step gets the step's factor at the next callback.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    double scale() const { return scale_; }
    void setScale(double scale);
    // Scale per second over the last move.
    double velocity() const { return velocity_; }

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

    bool acceptsSynthetic(SyntheticGesture kind) const override {
        return kind == SyntheticGesture::Pinch;
    }
    // Multiplies the scale by `value` and moves to `state`.
    void applySynthetic(SyntheticGesture kind, State state, double value,
                        gfx::Point translation) override;

private:
    double spread() const;

    double scale_ = 1;
    double baseScale_ = 1;
    double baseSpread_ = 0;
    double velocity_ = 0;
    double lastTime_ = 0;
};

} // namespace lumora::ui
