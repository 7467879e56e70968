#include "kits/PersonMaskSmoother.h"

#include <algorithm>
#include <cmath>

namespace lumora::kits {

namespace {

// How far a cell moves towards its new value when it barely changed; a
// larger change moves it further, up to all the way.
constexpr float restingWeight = 0.4f;

bool follows(std::optional<double> previous, double seconds) {
    return previous && seconds > *previous &&
           seconds - *previous <= PersonMaskSmoother::longestStepSeconds;
}

} // namespace

std::vector<float> PersonMaskSmoother::smooth(std::vector<float> grid, double seconds) {
    std::lock_guard lock(mutex_);
    if (follows(previousSeconds_, seconds) && previous_.size() == grid.size()) {
        for (size_t i = 0; i < grid.size(); ++i) {
            float change = grid[i] - previous_[i];
            float weight = std::min(1.0f, restingWeight + std::fabs(change));
            grid[i] = previous_[i] + weight * change;
        }
    }
    previous_ = grid;
    previousSeconds_ = seconds;
    return grid;
}

} // namespace lumora::kits
