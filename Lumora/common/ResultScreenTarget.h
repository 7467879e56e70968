#pragma once

#include "common/ResultScreenInputs.h"

namespace lumora {

// Implemented by the screen registered as the result screen.
class ResultScreenTarget {
public:
    virtual ~ResultScreenTarget() = default;
    virtual void receiveResultInputs(const ResultScreenInputs& inputs) = 0;
};

} // namespace lumora
