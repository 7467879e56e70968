/*
 * Runs the main thread's work: a FIFO of tasks and a map of timers keyed by deadline, then by
 * sequence number, both under one mutex. runNextTask first moves every due timer onto the task
 * queue, and runUntilIdle repeats it. runOnce also sleeps until work, a stop, a real-clock timer
 * or the wait's end, and run repeats runOnce until stop. A changes_ counter, bumped by each
 * enqueue and stop, lets the sleep tell a real wakeup from a spurious one. With a manual clock,
 * advance steps the clock from deadline to deadline instead of sleeping.
 */
#include "foundation/RunLoop.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/GuardedTask.h"
#include "foundation/Immortal.h"
#include "foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace lumora::foundation {
namespace {

// Deadlines come from sums of seconds; a rounding error must not hold a
// timer back past the time it was set for.
constexpr double deadlineSlack = 1e-9;

bool isDue(double deadline, double now) {
    // Deadline 1.0000000005 against now 1.0 counts as due.
    return deadline <= now + deadlineSlack;
}

// Waits longer than this are cut short; the caller simply waits again.
constexpr double longestWait = 1e6;

// A duration to wait or advance by: never negative, never NaN.
double sanitized(double seconds) {
    // NaN fails the comparison and gives 0, as does -2; 5e6 is cut to 1e6.
    return seconds > 0 ? std::min(seconds, longestWait) : 0.0;
}

std::chrono::steady_clock::duration realDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(sanitized(seconds)));
}

bool onMainThread(const char* what) {
    if (DispatchQueue::isMainThread())
        return true;
    // Callers then return 0 or do nothing.
    log(std::string("RunLoop::") + what + " called off the main thread; ignored");
    return false;
}

} // namespace

RunLoop& RunLoop::main() {
    static Immortal<RunLoop> loop([] { return RunLoop(); });
    return loop.get();
}

void RunLoop::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ++changes_;
    }
    notifyWork();
}

void RunLoop::enqueueAt(double deadline, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // The sequence number keeps timers with equal deadlines in the order they were set.
        timers_.emplace(std::make_pair(deadline, timerSequence_++), std::move(task));
        ++changes_;
    }
    notifyWork();
}

void RunLoop::notifyWork() {
    workArrived_.notify_all();
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the handler may enqueue work or replace
        // itself without deadlock.
        handler = wakeUpHandler_;
    }
    if (handler)
        handler();
}

void RunLoop::setWakeUpHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    wakeUpHandler_ = std::move(handler);
}

std::optional<double> RunLoop::nextTimerDeadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first.first;
}

bool RunLoop::runNextTask() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        double now = Clock::now();
        // Due timers join the back of the queue in deadline order, behind tasks already waiting.
        while (!timers_.empty() && isDue(timers_.begin()->first.first, now)) {
            tasks_.push_back(std::move(timers_.begin()->second));
            timers_.erase(timers_.begin());
        }
        if (tasks_.empty())
            return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs outside the lock, so the task may enqueue more work.
    runGuarded(task, "the main queue");
    return true;
}

size_t RunLoop::runUntilIdle() {
    if (!onMainThread("runUntilIdle"))
        return 0;
    size_t ran = 0;
    // stopping() is checked before each task, so a drain can end with tasks left.
    while (!stopping() && runNextTask())
        ++ran;
    return ran;
}

void RunLoop::advance(double seconds) {
    if (!onMainThread("advance"))
        return;
    if (!Clock::isManual()) {
        runFor(seconds);
        return;
    }
    ManualClock& clock = Clock::manual();
    // Clock at 10, advance(3), timers at 11 and 15: the clock goes to 11 and runs that timer; 15
    // is not due by 13, so the clock ends at 13.
    double target = clock.now() + sanitized(seconds);
    runUntilIdle();
    for (;;) {
        auto next = nextTimerDeadline();
        if (!next || !isDue(*next, target))
            break;
        // min stops at the target; max keeps the clock from going back when a task already moved
        // it further.
        clock.setNow(std::max(clock.now(), std::min(*next, target)));
        runUntilIdle();
    }
    clock.setNow(std::max(clock.now(), target));
    runUntilIdle();
}

void RunLoop::runFor(double seconds) {
    if (!onMainThread("runFor"))
        return;
    if (Clock::isManual()) {
        advance(seconds);
        return;
    }
    double end = Clock::now() + sanitized(seconds);
    for (;;) {
        runUntilIdle();
        double left = end - Clock::now();
        if (left <= 0)
            break;
        runOnce(left);
    }
}

void RunLoop::run() {
    if (!onMainThread("run"))
        return;
    // Cleared on entry so an old stop cannot end this run, and again on exit so it cannot end the
    // next one.
    stopRequested_.store(false);
    ++runDepth_;
    while (!stopRequested_.load())
        runOnce(3600.0);
    --runDepth_;
    stopRequested_.store(false);
}

void RunLoop::stop() {
    stopRequested_.store(true);
    {
        std::lock_guard lock(mutex_);
        // Bumping changes_ satisfies the wait predicate in runOnce, so a sleeping loop wakes.
        ++changes_;
    }
    workArrived_.notify_all();
}

size_t RunLoop::runOnce(double maxWaitSeconds) {
    if (!onMainThread("runOnce"))
        return 0;
    size_t ran = runUntilIdle();
    // Work was done or a stop is pending: return without sleeping.
    if (ran > 0 || stopping())
        return ran;

    using namespace std::chrono;
    auto waitEnd = steady_clock::now() + realDuration(maxWaitSeconds);
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!tasks_.empty() || stopping())
                break;
            auto wakeAt = waitEnd;
            // A manual clock does not move while we sleep, so only a real
            // deadline can end the wait early.
            if (!timers_.empty() && !Clock::isManual()) {
                double untilDue = timers_.begin()->first.first - Clock::now();
                if (untilDue <= 0)
                    break;
                wakeAt = std::min(wakeAt, steady_clock::now() + realDuration(untilDue));
            }
            if (steady_clock::now() >= waitEnd)
                break;
            // Only a new enqueue or stop changes the counter, so spurious wakeups go back to
            // sleep.
            uint64_t seen = changes_;
            workArrived_.wait_until(lock, wakeAt, [&] { return changes_ != seen; });
            if (steady_clock::now() >= waitEnd)
                break;
        }
    }
    // Returns 0 when the wait ended only because its time ran out.
    return runUntilIdle();
}

} // namespace lumora::foundation
