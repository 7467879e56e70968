#pragma once

#include <chrono>
#include <functional>

namespace lumora::testing {

// Runs the main queue in real time until `condition` holds, for work that
// finishes on threads of its own (a decoder, an export, a library's queue).
// A manual clock stands still meanwhile. The timeout only bounds a broken
// run; returns the condition's value after a last drain of the queue.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// As pumpUntil, but each turn also moves the manual clock on by `step`,
// for roads that wait on other threads and on timers alike (an export
// followed by a toast's life). False after `maxTurns` turns.
bool pumpAdvancingUntil(const std::function<bool()>& condition, double step = 0.02,
                        int maxTurns = 1000);

// Moves the manual clock on by `seconds` in frame-sized steps, giving a
// decode thread a moment each step to keep up, and runs what is due.
void advanceInFrames(double seconds, double frameSeconds = 1.0 / 30);

} // namespace lumora::testing
