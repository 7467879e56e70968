#pragma once

#include "ui/TwoFingerGestureRecognizer.h"

namespace lumora::ui {

// Two fingers moving apart or together. `scale` is the distance between
// them over the distance when the gesture began; an app that sets it back
// to 1 after each step gets the step's factor at the next callback.
// `velocity` is the scale per second over the last move; a synthetic pinch
// multiplies the scale by its value.
class PinchGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    PinchGestureRecognizer();

    double scale() const { return value(); }
    void setScale(double scale);

private:
    void startMeasuring() override;
    std::optional<double> measure(double base) override;

    double baseSpread_ = 0;
};

} // namespace lumora::ui
