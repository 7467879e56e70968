#include "testing/PumpUntil.h"

#include "foundation/RunLoop.h"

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

} // namespace lumora::testing
