#pragma once

#include "ui/GestureRecognizer.h"

#include <optional>

namespace lumora::ui {

// The common life of a pinch and a rotation: the gesture starts when a
// second finger lands, begins once the measured value has moved past a
// threshold, changes with every move and ends when fewer than two fingers
// remain. Subclasses say only how the fingers give the value.
class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    // Value per second over the last move.
    double velocity() const { return velocity_; }

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

    bool acceptsSynthetic(SyntheticGesture kind) const override { return kind == kind_; }
    // Folds `value` into the value as a step and moves to `state`.
    void applySynthetic(SyntheticGesture kind, State state, double value,
                        gfx::Point translation) override;

protected:
    // How steps add up: a scale multiplies (from 1), an angle adds (from 0).
    enum class Steps { Multiply, Add };

    TwoFingerGestureRecognizer(SyntheticGesture kind, Steps steps, double beginThreshold);

    double value() const { return value_; }
    // Makes `value` the value the next moves are measured from.
    void setValue(double value);
    // The second finger's window position less the first's; zero while
    // fewer than two fingers are down.
    gfx::Point fingerVector() const;

    // Take where the fingers are now as the start: called when the second
    // finger lands and, with no fingers down, on reset.
    virtual void startMeasuring() = 0;
    // The value the fingers give now, `base` being the value they were
    // measured from; nullopt when they give none.
    virtual std::optional<double> measure(double base) = 0;

private:
    double identity() const { return steps_ == Steps::Multiply ? 1 : 0; }

    SyntheticGesture kind_;
    Steps steps_;
    double beginThreshold_;
    double value_;
    double baseValue_;
    double velocity_ = 0;
    double lastTime_ = 0;
};

} // namespace lumora::ui
