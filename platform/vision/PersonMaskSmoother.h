#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::vision {

// Steadies a person's mask over consecutive frames of a video so its edge
// does not flicker: a cell that changes a little from one frame to the next
// (noise) moves only part of the way, one that changes a lot (the person
// moved) follows at once. Frames must be smoothed in order; one that does
// not follow the previous frame starts afresh. Frames of an export may
// arrive out of order from several threads: given their index, each waits
// its turn (boundedly, so a lost frame cannot hold the rest forever). Safe
// to call from any thread.
class PersonMaskSmoother {
public:
    // A frame further than this from the previous one starts afresh.
    static constexpr double longestStepSeconds = 0.5;
    // How long a frame waits for the one before it before starting afresh.
    static constexpr std::chrono::milliseconds defaultPatience{5000};

    explicit PersonMaskSmoother(std::chrono::milliseconds patience = defaultPatience);

    // The steadied grid for the frame shown at `seconds`, smoothed against
    // the frame smoothed last.
    std::vector<float> smooth(std::vector<float> grid, double seconds);
    // The steadied grid for frame `index` of an export (counted from 0),
    // smoothed after frame index - 1 and against it; without an index, as
    // by time above.
    std::vector<float> smooth(std::vector<float> grid, double seconds,
                              std::optional<std::int64_t> index);
    // Frame `index` has no grid (its segmentation failed): it takes its
    // turn all the same, and the frame after it starts afresh.
    void skip(std::int64_t index);

private:
    void waitForTurn(std::unique_lock<std::mutex>& lock, std::int64_t index);
    bool isLate(std::int64_t index) const;
    void blendWithPrevious(std::vector<float>& grid) const;

    const std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable turnTaken_;
    std::vector<float> previous_;
    std::optional<double> previousSeconds_;
    std::optional<std::int64_t> previousIndex_;
};

} // namespace lumora::vision
