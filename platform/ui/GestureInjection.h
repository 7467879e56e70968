#pragma once

#include "gfx/Point.h"
#include "ui/GestureRecognizer.h"

namespace lumora::ui {

class View;

// Gestures without multi-touch: the SDL host turns Ctrl+wheel and
// Shift+wheel into these, and tests call them directly. Each call is one
// step of the gesture, sent to the enabled recognisers of that kind on the
// target, or else on its nearest ancestor that has one. Returns false when
// no recogniser took it.
//
// A pinch step multiplies the scale by `scaleStep` (1 changes nothing), a
// rotation step adds `radians`, a pan step adds `translation` in the
// recogniser's view's coordinates. `phase` is Began, Changed, Ended or
// Cancelled; a Changed with no gesture in progress begins one.
bool injectPinch(View& target, double scaleStep, GestureRecognizer::State phase);
bool injectRotation(View& target, double radians, GestureRecognizer::State phase);
bool injectPan(View& target, gfx::Point translation, GestureRecognizer::State phase);

} // namespace lumora::ui
