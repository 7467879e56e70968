#pragma once

#include <atomic>

namespace lumora::foundation {

// A clock that only moves when told to, so tests can step through delays
// and animations without sleeping.
class ManualClock {
public:
    double now() const { return now_.load(); }
    void setNow(double seconds) { now_.store(seconds); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }

private:
    std::atomic<double> now_{0.0};
};

// The one source of time for queues, timers and animations: seconds on a
// steady clock, or the manual clock while a test has switched to it.
class Clock {
public:
    static double now();

    // Switches every user of the clock to the manual clock, set to zero,
    // and returns it.
    static ManualClock& useManual();
    static void useReal();
    static bool isManual();
    static ManualClock& manual();
};

} // namespace lumora::foundation
