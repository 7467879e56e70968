/*
 * Checks DispatchQueue on both sides: the main queue, run by RunLoop::main on the test's thread,
 * and the global queues, run on threads of their own. The MainQueue tests switch Clock to a manual
 * clock, so delayed tasks run only when the test calls advance, at the exact deadline. The plain
 * DispatchQueue tests keep the real clock and run the main loop through pumpUntil, so work sent to
 * main from other threads gets a chance to run. The last test starts a child process that takes
 * away room for new threads. The task it queues must still run.
 */
#include "foundation/DispatchQueue.h"

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "testing/PumpUntil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumora::foundation;

namespace {

class MainQueue : public ::testing::Test {
protected:
    // A manual clock starts at zero and moves only through advance, which makes the deadlines
    // below exact.
    void SetUp() override { Clock::useManual(); }
    void TearDown() override {
        // Advancing a million seconds fires every timer a test left queued before the real clock
        // returns, so none leaks into the next test.
        RunLoop::main().advance(1e6);
        Clock::useReal();
    }
};

} // namespace

TEST_F(MainQueue, RunsTasksInSubmissionOrderIncludingTasksQueuedByTasks) {
    std::vector<std::string> ran;
    auto& main = DispatchQueue::main();
    main.async([&] {
        ran.push_back("a");
        main.async([&] {
            ran.push_back("a2");
            main.async([&] { ran.push_back("a3"); });
        });
    });
    // a2 is queued while a runs, so it goes behind b and c, which were already waiting; a3
    // likewise goes behind a2.
    main.async([&] { ran.push_back("b"); });
    main.async([&] { ran.push_back("c"); });
    EXPECT_TRUE(ran.empty());

    // runUntilIdle counts every task it ran, including the two queued during the run, so 5; the
    // second call finds nothing and returns 0.
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 5u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "a2", "a3"}));
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 0u);
}

TEST_F(MainQueue, DelayedTasksRunByDeadlineThenSubmissionOrderAndNeverEarly) {
    std::vector<std::pair<std::string, double>> ran;
    auto& main = DispatchQueue::main();
    auto record = [&](std::string name) {
        return [&ran, name] { ran.emplace_back(name, Clock::now()); };
    };
    // Deadlines 0.3, 0.1, 0.3, 0.2 and 0.3: three tasks share a deadline, to check that ties keep
    // their submission order.
    main.asyncAfter(0.3, record("late1"));
    main.asyncAfter(0.1, record("early"));
    main.asyncAfter(0.3, record("late2"));
    main.asyncAfter(0.2, record("middle"));
    main.asyncAfter(0.3, record("late3"));

    // With the clock at 0 no deadline has come, so this runs nothing.
    RunLoop::main().runUntilIdle();
    RunLoop::main().advance(0.05);
    EXPECT_TRUE(ran.empty());
    // The clock reaches exactly 0.1 here, and only "early" is due.
    RunLoop::main().advance(0.05);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, "early");

    // From 0.1 to 0.35 in one step: middle fires at 0.2, then late1, late2 and late3 at 0.3 in the
    // order they were queued.
    RunLoop::main().advance(0.25);
    std::vector<std::string> order;
    for (const auto& [name, time] : ran)
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "middle", "late1", "late2", "late3"}));
    // Each ran with the clock at its own deadline, not at the end of the step.
    EXPECT_DOUBLE_EQ(ran[1].second, 0.2);
    EXPECT_DOUBLE_EQ(ran[2].second, 0.3);
    EXPECT_DOUBLE_EQ(Clock::now(), 0.35);
}

TEST_F(MainQueue, AdvanceRunsTimersQueuedByTimersWhenTheyFallInsideTheStep) {
    std::vector<double> fired;
    // Each tick queues the next one 0.1 later until ten have fired, so timers are created while
    // advance is running.
    std::function<void()> tick = [&] {
        fired.push_back(Clock::now());
        if (fired.size() < 10)
            DispatchQueue::main().asyncAfter(0.1, tick);
    };
    DispatchQueue::main().asyncAfter(0.1, tick);
    // Fires at 0.1, 0.2 and 0.3; the tick queued at 0.3 is due at 0.4, past the end of the step,
    // so it waits.
    RunLoop::main().advance(0.35);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[2], 0.3, 1e-9);
    ASSERT_TRUE(RunLoop::main().nextTimerDeadline());
    EXPECT_NEAR(*RunLoop::main().nextTimerDeadline(), 0.4, 1e-9);
    // The remaining seven ticks fire at 0.4 through 1.0, and the tenth queues no successor, so no
    // timer is left.
    RunLoop::main().advance(10.0);
    EXPECT_EQ(fired.size(), 10u);
    EXPECT_FALSE(RunLoop::main().nextTimerDeadline());
}

TEST_F(MainQueue, ZeroDelayRunsAfterTasksAlreadyQueued) {
    std::vector<int> ran;
    DispatchQueue::main().async([&] { ran.push_back(1); });
    DispatchQueue::main().asyncAfter(0, [&] { ran.push_back(2); });
    // A negative delay behaves like zero: 3 still runs after 2, so it is not given an earlier
    // deadline than 2.
    DispatchQueue::main().asyncAfter(-5, [&] { ran.push_back(3); });
    DispatchQueue::main().async([&] { ran.push_back(4); });
    RunLoop::main().runUntilIdle();
    // Both immediate tasks run before either timer, even the one queued after the timers: zero and
    // negative delays still wait their turn behind the tasks already queued.
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 2, 3}));
}

TEST_F(MainQueue, SyncOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    DispatchQueue::main().async([] {});
    // On the main thread sync runs its task at once, ahead of the empty task already queued,
    // instead of waiting for the loop.
    DispatchQueue::main().sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    // Only the earlier empty task is left for the loop: the sync task is not counted by
    // runUntilIdle.
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 1u);
}

TEST_F(MainQueue, AFailingTaskDoesNotStopTheLoop) {
    bool later = false;
    DispatchQueue::main().async([] { throw std::runtime_error("broken task"); });
    DispatchQueue::main().async([&] { later = true; });
    // The loop absorbs the exception and goes on; the throwing task still counts among the two it
    // ran.
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 2u);
    EXPECT_TRUE(later);
}

TEST_F(MainQueue, DelayedGlobalWorkIsTimedByTheMainLoopAndRunsOffTheMainThread) {
    // -1 means the task has not run yet; afterwards it holds 1 or 0 for whether it ran on the main
    // thread.
    std::atomic<int> onMain{-1};
    DispatchQueue::global(Qos::Utility).asyncAfter(1.0, [&] {
        onMain = DispatchQueue::isMainThread() ? 1 : 0;
    });
    // The delay is measured on the main loop's manual clock: at 0.9 the task is not due, and the
    // real sleep gives a wrongly started task time to show itself.
    RunLoop::main().advance(0.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(onMain.load(), -1);
    // At 1.0 the task is handed to a global thread, and pumpUntil waits on real time for it to
    // report.
    RunLoop::main().advance(0.1);
    lumora::testing::pumpUntil([&] { return onMain.load() != -1; });
    EXPECT_EQ(onMain.load(), 0);
}

TEST(DispatchQueue, SyncOntoMainFromAGlobalThreadWhileMainRunsTheLoop) {
    std::atomic<bool> finished{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> callerWasMain{true};
    int valueSetOnMain = 0;
    DispatchQueue::global(Qos::Background).async([&] {
        callerWasMain = DispatchQueue::isMainThread();
        // The global thread blocks here until the main thread, running the loop inside pumpUntil,
        // picks the task up; without that pumping this call would not return.
        DispatchQueue::main().sync([&] {
            ranOnMain = DispatchQueue::isMainThread();
            valueSetOnMain = 42;
        });
        // sync returns only after the task ran, so its writes are visible.
        EXPECT_EQ(valueSetOnMain, 42);
        finished = true;
    });
    // pumpUntil returns false if finished never turns true within its limit.
    ASSERT_TRUE(lumora::testing::pumpUntil([&] { return finished.load(); }));
    EXPECT_FALSE(callerWasMain);
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchQueue, SyncOntoMainPassesTheTasksExceptionToTheCaller) {
    std::atomic<bool> finished{false};
    std::string caught;
    DispatchQueue::global().async([&] {
        try {
            // The task's exception crosses from the main thread back to this thread and surfaces
            // from sync, where it can be caught.
            DispatchQueue::main().sync([] { throw std::runtime_error("no space"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        finished = true;
    });
    ASSERT_TRUE(lumora::testing::pumpUntil([&] { return finished.load(); }));
    EXPECT_EQ(caught, "no space");
}

TEST(DispatchQueue, GlobalQueuesRunTasksConcurrently) {
    // Each task waits until all of them have started: only possible when
    // they run at the same time.
    constexpr int taskCount = 6;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int sawAll = 0;
    int done = 0;
    // Default appears twice, so together the five levels must run six tasks at once, two of them
    // from the same queue.
    const Qos levels[] = {Qos::UserInteractive, Qos::UserInitiated, Qos::Default,
                          Qos::Utility,         Qos::Background,    Qos::Default};
    for (Qos qos : levels) {
        DispatchQueue::global(qos).async([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Each task waits up to 20 seconds for all six to have started; on a queue that ran
            // them one at a time the first would time out and sawAll would stay short.
            if (changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return started == taskCount; }))
                ++sawAll;
            ++done;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // The 30-second wait outlasts each task's 20-second limit, so done reaches six even when the
    // tasks time out.
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return done == taskCount; }));
    EXPECT_EQ(sawAll, taskCount);
}

TEST(DispatchQueue, KnowsTheMainThread) {
    // The test body runs on the thread that the library treats as the main one, while a freshly
    // started thread does not count as main.
    EXPECT_TRUE(DispatchQueue::isMainThread());
    bool other = true;
    std::thread([&] { other = DispatchQueue::isMainThread(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(DispatchQueue::main().isMain());
    EXPECT_FALSE(DispatchQueue::global(Qos::Utility).isMain());
    EXPECT_EQ(DispatchQueue::global(Qos::Utility).qos(), Qos::Utility);
}

namespace {

// Leaves the process a megabyte of address space more than it uses now:
// too little for the stack of a new thread.
bool leaveNoRoomForAThread() {
    // The first field of statm is the process's total virtual size in pages.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    if (!(statm >> pages))
        return false;
    rlimit limit{};
    // Setting both the soft and the hard limit means the child cannot raise the limit again; one
    // extra megabyte is less than a new thread's stack needs.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1 << 20);
    // Returns false when statm cannot be read or the limit cannot be set, and the child then exits
    // with 2.
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

// Under a tight memory limit no thread can be started: the task must still
// run (here, on the caller's thread) rather than wait for ever.
TEST(DispatchQueueDeathTest, ATaskRunsWhenNoThreadCanBeStarted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need the address space this test takes away";
#endif
    // The threadsafe style starts the child afresh, so the address space limit only ever applies
    // to that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!leaveNoRoomForAThread())
                std::_Exit(2);
            try {
                // A thread that still starts means the limit did not take, and the child exits
                // with 3 instead of testing the queue.
                std::thread([] {}).join();
                // std::_Exit leaves at once without running destructors or exit handlers, which
                // would need memory the child no longer has. The exit codes mean: 0 the task ran,
                // 1 it did not run within 500 waits of 10 ms, 2 the limit could not be set, 3
                // threads could still start.
                std::_Exit(3); // the limit did not take
            } catch (const std::system_error&) {
            }
            std::atomic<bool> ran = false;
            DispatchQueue::global(Qos::UserInitiated).async([&ran] { ran = true; });
            for (int wait = 0; wait < 500 && !ran; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::_Exit(ran ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
