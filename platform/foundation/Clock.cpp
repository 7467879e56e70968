/*
 * Clock::now() reads the steady clock in seconds unless useManual() has set the shared flag; from
 * then on every caller reads the one process-wide ManualClock until useReal().
 */
#include "foundation/Clock.h"

#include <chrono>

namespace lumora::foundation {
namespace {

std::atomic<bool> manualInUse{false};

ManualClock& manualClock() {
    static ManualClock clock;
    return clock;
}

} // namespace

double Clock::now() {
    if (manualInUse.load())
        return manualClock().now();
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceStart).count();
}

ManualClock& Clock::useManual() {
    // Zeroed before the flag is set, so no reader sees an earlier time.
    manualClock().setNow(0.0);
    manualInUse.store(true);
    return manualClock();
}

void Clock::useReal() {
    manualInUse.store(false);
}

bool Clock::isManual() {
    return manualInUse.load();
}

ManualClock& Clock::manual() {
    return manualClock();
}

} // namespace lumora::foundation
