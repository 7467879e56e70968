#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace lumora::foundation {

// The main thread's loop: it drains the main queue (first in, first out)
// and fires delayed work when its deadline on the Clock has come. Every
// method that runs work must be called on the main thread.
class RunLoop {
public:
    static RunLoop& main();

    // Runs queued tasks and due timers, including the ones they queue,
    // until none is left. Returns how many tasks ran.
    size_t runUntilIdle();
    // Moves the manual clock forward, stopping at each timer deadline on
    // the way so work runs at the time it was due. With the real clock it
    // runs the loop for that long instead.
    void advance(double seconds);
    // Runs the loop for that much real time (or advances the manual clock).
    void runFor(double seconds);
    // The app's loop: runs until stop() is called.
    void run();
    // Safe from any thread; run() returns after the task it is running.
    void stop();

    // For a window host: runs what is ready; when nothing is, waits until a
    // task arrives, a timer is due or maxWaitSeconds have passed, then runs
    // what became ready. Returns how many tasks ran.
    size_t runOnce(double maxWaitSeconds);
    // The Clock time of the earliest pending timer.
    std::optional<double> nextTimerDeadline() const;
    // Called, on the queuing thread, each time work is queued, so a host
    // blocked in its own event wait can wake up.
    void setWakeUpHandler(std::function<void()> handler);

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    friend class DispatchQueue;
    RunLoop() = default;

    void enqueue(std::function<void()> task);
    void enqueueAt(double deadline, std::function<void()> task);
    // Moves due timers onto the queue, then runs its first task.
    bool runNextTask();
    void notifyWork();

    mutable std::mutex mutex_;
    std::condition_variable workArrived_;
    std::deque<std::function<void()>> tasks_;
    // Ordered by deadline, then by submission.
    std::map<std::pair<double, uint64_t>, std::function<void()>> timers_;
    uint64_t timerSequence_ = 0;
    uint64_t changes_ = 0;
    // stop() only concerns a running run(); outside one it is ignored, so
    // it cannot leave the loop stuck for tests that drain it by hand.
    bool stopping() const { return runDepth_.load() > 0 && stopRequested_.load(); }

    std::atomic<bool> stopRequested_{false};
    std::atomic<int> runDepth_{0};
    std::function<void()> wakeUpHandler_;
};

} // namespace lumora::foundation
