#pragma once

#include "gfx/Point.h"
#include "ui/GestureRecognizer.h"

namespace lumora::ui {
class View;
} // namespace lumora::ui

namespace lumora::testing {

// Gestures without fingers, for tests. Each inject call is one step of the
// gesture, sent to the enabled recognisers of that kind on the target, or
// else on its nearest ancestor that has one. Returns false when no
// recogniser took it.
//
// A pinch step multiplies the scale by `scaleStep` (1 changes nothing), a
// rotation step adds `radians`, a pan step adds `translation` in the
// recogniser's view's coordinates. `phase` is Began, Changed, Ended or
// Cancelled; a Changed with no gesture in progress begins one.
bool injectPinch(ui::View& target, double scaleStep, ui::GestureRecognizer::State phase);
bool injectRotation(ui::View& target, double radians, ui::GestureRecognizer::State phase);
bool injectPan(ui::View& target, gfx::Point translation, ui::GestureRecognizer::State phase);

// One whole gesture on one recogniser: began with the value (a scale step,
// an angle, a translation), then ended with the identity step (scale 1,
// angle 0, no translation), then reset. True when the gesture began.
bool performGesture(ui::GestureRecognizer& recognizer, ui::SyntheticGesture kind, double value,
                    gfx::Point translation = {});

} // namespace lumora::testing
