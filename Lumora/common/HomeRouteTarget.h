#pragma once

#include "common/HomeRouteInputs.h"

namespace lumora {

// Implemented by every screen the home screen pushes.
class HomeRouteTarget {
public:
    virtual ~HomeRouteTarget() = default;
    virtual void receiveHomeInputs(const HomeRouteInputs& inputs) = 0;
};

} // namespace lumora
