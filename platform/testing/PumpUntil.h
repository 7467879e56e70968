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

} // namespace lumora::testing
