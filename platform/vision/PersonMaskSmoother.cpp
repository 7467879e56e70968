#include "vision/PersonMaskSmoother.h"

#include <algorithm>
#include <cmath>

namespace lumora::vision {

namespace {

// How far a cell moves towards its new value when it barely changed; a
// larger change moves it further, up to all the way.
constexpr float restingWeight = 0.4f;

bool follows(std::optional<double> previous, double seconds) {
    return previous && seconds > *previous &&
           seconds - *previous <= PersonMaskSmoother::longestStepSeconds;
}

bool follows(std::optional<std::int64_t> previous, std::int64_t index) {
    return previous && *previous == index - 1;
}

} // namespace

PersonMaskSmoother::PersonMaskSmoother(std::chrono::milliseconds patience) : patience_(patience) {}

std::vector<float> PersonMaskSmoother::smooth(std::vector<float> grid, double seconds) {
    return smooth(std::move(grid), seconds, std::nullopt);
}

std::vector<float> PersonMaskSmoother::smooth(std::vector<float> grid, double seconds,
                                              std::optional<std::int64_t> index) {
    std::unique_lock lock(mutex_);
    if (index) {
        waitForTurn(lock, *index);
        // One that came after its turn was given away is left as it is:
        // the frames after it have moved on.
        if (isLate(*index))
            return grid;
    }
    bool continues = index ? follows(previousIndex_, *index) : follows(previousSeconds_, seconds);
    if (continues && previous_.size() == grid.size())
        blendWithPrevious(grid);
    previous_ = grid;
    previousSeconds_ = seconds;
    previousIndex_ = index;
    turnTaken_.notify_all();
    return grid;
}

void PersonMaskSmoother::skip(std::int64_t index) {
    std::unique_lock lock(mutex_);
    waitForTurn(lock, index);
    if (isLate(index))
        return;
    previous_.clear();
    previousSeconds_.reset();
    previousIndex_ = index;
    turnTaken_.notify_all();
}

// Frame 0 begins an export and waits for nobody.
void PersonMaskSmoother::waitForTurn(std::unique_lock<std::mutex>& lock, std::int64_t index) {
    turnTaken_.wait_for(lock, patience_, [&] {
        return index == 0 || (previousIndex_ && *previousIndex_ >= index - 1);
    });
}

bool PersonMaskSmoother::isLate(std::int64_t index) const {
    return index != 0 && previousIndex_ && *previousIndex_ >= index;
}

void PersonMaskSmoother::blendWithPrevious(std::vector<float>& grid) const {
    for (size_t i = 0; i < grid.size(); ++i) {
        float change = grid[i] - previous_[i];
        float weight = std::min(1.0f, restingWeight + std::fabs(change));
        grid[i] = previous_[i] + weight * change;
    }
}

} // namespace lumora::vision
