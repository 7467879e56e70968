/*
 * Tests the main RunLoop, which runs the tasks queued on DispatchQueue::main, and the Clock it
 * reads. runOnce waits up to a timeout and returns how many tasks ran, runUntilIdle drains what is
 * ready, and run continues until stop. Under the manual clock, advance and runFor move time
 * forward to fire timers. Loop and clock are shared by all tests, so any test that switches to the
 * manual clock switches back to the real one at its end.
 */
#include "foundation/RunLoop.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace lumora::foundation;

TEST(RunLoop, RunOnceWakesWhenAnotherThreadQueuesWork) {
    // Drains leftovers from earlier tests, so the count below covers only the producer's task.
    RunLoop::main().runUntilIdle();
    std::atomic<bool> ran{false};
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        DispatchQueue::main().async([&] { ran = true; });
    });
    // The wait is long; only the arriving task ends it early.
    size_t count = 0;
    // A few retries cover a wait that ends with nothing run. The long timeout shows the task, not
    // the timer, ends the wait.
    for (int attempt = 0; attempt < 10 && count == 0; ++attempt)
        count = RunLoop::main().runOnce(60.0);
    producer.join();
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(ran);
}

TEST(RunLoop, RunOnceReturnsEmptyHandedWhenNothingArrives) {
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(RunLoop::main().runOnce(0.002), 0u);
}

TEST(RunLoop, RunOnceWaitsForARealTimerToFallDue) {
    bool fired = false;
    // A 3 ms real timer may not be due when a runOnce returns, hence the bounded retries.
    DispatchQueue::main().asyncAfter(0.003, [&] { fired = true; });
    for (int attempt = 0; attempt < 1000 && !fired; ++attempt)
        RunLoop::main().runOnce(60.0);
    EXPECT_TRUE(fired);
}

TEST(RunLoop, StopEndsRunFromATaskOrAnotherThread) {
    int ran = 0;
    DispatchQueue::main().async([&] { ++ran; });
    DispatchQueue::main().async([&] {
        ++ran;
        RunLoop::main().stop();
    });
    DispatchQueue::main().async([&] { ran += 10; });
    // run ends after the task that calls stop, leaving the third task queued. The next drain runs
    // only that task, which brings ran to 12.
    RunLoop::main().run();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 1u);
    EXPECT_EQ(ran, 12);

    // The stop comes from another thread once the loop is running.
    std::thread stopper;
    // The stopper thread starts from a task, so the loop is already running when stop arrives.
    DispatchQueue::main().async([&] { stopper = std::thread([] { RunLoop::main().stop(); }); });
    RunLoop::main().run();
    stopper.join();

    // A stop outside run() is forgotten rather than blocking later draining.
    RunLoop::main().stop();
    bool drained = false;
    DispatchQueue::main().async([&] { drained = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(drained);
}

TEST(RunLoop, WakeUpHandlerHearsWorkFromEveryThread) {
    Clock::useManual();
    std::atomic<int> wakeUps{0};
    RunLoop::main().setWakeUpHandler([&] { ++wakeUps; });
    DispatchQueue::main().async([] {});
    // A timer queued from another thread also wakes the handler, one wake-up for each of the two
    // queuings.
    std::thread([] { DispatchQueue::main().asyncAfter(1.0, [] {}); }).join();
    // Clearing the handler before checking keeps later work from counting.
    RunLoop::main().setWakeUpHandler(nullptr);
    EXPECT_EQ(wakeUps.load(), 2);
    // Advancing fires the pending timer so it does not carry into later tests.
    RunLoop::main().advance(1.0);
    Clock::useReal();
}

TEST(RunLoop, NextTimerDeadlineIsTheEarliestPendingOne) {
    Clock::useManual();
    EXPECT_FALSE(RunLoop::main().nextTimerDeadline());
    DispatchQueue::main().asyncAfter(2.0, [] {});
    DispatchQueue::main().asyncAfter(0.5, [] {});
    ASSERT_TRUE(RunLoop::main().nextTimerDeadline());
    // The earliest deadline, 0.5, wins even though it was added second.
    EXPECT_DOUBLE_EQ(*RunLoop::main().nextTimerDeadline(), 0.5);
    // Advancing past both timers fires them and leaves no deadline.
    RunLoop::main().advance(3.0);
    EXPECT_FALSE(RunLoop::main().nextTimerDeadline());
    Clock::useReal();
}

TEST(RunLoop, RunForWithTheManualClockAdvancesIt) {
    Clock::useManual();
    bool fired = false;
    DispatchQueue::main().asyncAfter(10.0, [&] { fired = true; });
    // With the manual clock, runFor moves time forward by the full amount, firing the timer due at
    // 10.
    RunLoop::main().runFor(10.0);
    EXPECT_TRUE(fired);
    EXPECT_DOUBLE_EQ(Clock::now(), 10.0);
    Clock::useReal();
}

TEST(Clock, ManualClockOnlyMovesWhenTold) {
    ManualClock& clock = Clock::useManual();
    EXPECT_TRUE(Clock::isManual());
    EXPECT_EQ(Clock::now(), 0.0);
    clock.advance(1.5);
    EXPECT_EQ(Clock::now(), 1.5);
    Clock::useReal();
    EXPECT_FALSE(Clock::isManual());
    double before = Clock::now();
    EXPECT_GE(Clock::now(), before);
}

TEST(RunLoop, NonsenseDurationsNeitherHangNorRunWorkEarly) {
    Clock::useManual();
    bool fired = false;
    DispatchQueue::main().asyncAfter(1.0, [&] { fired = true; });
    // NaN and negative durations are ignored: the clock stays at 0 and the timer due at 1 does not
    // fire.
    RunLoop::main().advance(std::nan(""));
    RunLoop::main().advance(-3.0);
    RunLoop::main().runFor(std::nan(""));
    EXPECT_FALSE(fired);
    EXPECT_EQ(Clock::now(), 0.0);
    bool immediate = false;
    // A NaN delay counts as no delay, so the task runs on the next drain.
    DispatchQueue::main().asyncAfter(std::nan(""), [&] { immediate = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(immediate);
    RunLoop::main().advance(1.0);
    EXPECT_TRUE(fired);
    Clock::useReal();
    // Under the real clock, NaN and negative timeouts return zero tasks instead of hanging.
    EXPECT_EQ(RunLoop::main().runOnce(std::nan("")), 0u);
    EXPECT_EQ(RunLoop::main().runOnce(-1.0), 0u);
}
