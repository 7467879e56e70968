#include "testing/PumpUntil.h"

#include "foundation/RunLoop.h"

#include <thread>

namespace lumora::testing {

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    using foundation::RunLoop;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A short wait: the condition may change on another thread without
    // queueing anything on the main queue.
    constexpr double turnSeconds = 0.002;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        RunLoop::main().runOnce(turnSeconds);
    RunLoop::main().runUntilIdle();
    return condition();
}

bool pumpAdvancingUntil(const std::function<bool()>& condition, double step, int maxTurns) {
    for (int turn = 0; turn < maxTurns; ++turn) {
        foundation::RunLoop::main().advance(step);
        if (condition())
            return true;
        // Lets the other threads' work reach the main queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void advanceInFrames(double seconds, double frameSeconds) {
    for (double t = 0; t < seconds - 1e-9; t += frameSeconds) {
        foundation::RunLoop::main().advance(frameSeconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        foundation::RunLoop::main().runUntilIdle();
    }
}

} // namespace lumora::testing
