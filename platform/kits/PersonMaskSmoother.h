#pragma once

#include <mutex>
#include <optional>
#include <vector>

namespace lumora::kits {

// Steadies a person's mask over consecutive frames of a video so its edge
// does not flicker: a cell that changes a little from one frame to the next
// (noise) moves only part of the way, one that changes a lot (the person
// moved) follows at once. Frames must come in order; one that does not
// follow the previous frame starts afresh. Safe to call from any thread.
class PersonMaskSmoother {
public:
    // A frame further than this from the previous one starts afresh.
    static constexpr double longestStepSeconds = 0.5;

    // The steadied grid for the frame shown at `seconds`.
    std::vector<float> smooth(std::vector<float> grid, double seconds);

private:
    std::mutex mutex_;
    std::vector<float> previous_;
    std::optional<double> previousSeconds_;
};

} // namespace lumora::kits
