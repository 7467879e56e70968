#pragma once

#include <functional>
#include <memory>

namespace lumora::foundation {

// The threads behind the global queues. Work of a higher priority is taken
// first; a task that blocks (a sleep-and-ask loop, a hop onto the main
// queue) never starves the rest, because a new thread is started whenever
// work arrives and no thread is idle, up to a generous cap. When the system
// refuses a new thread, the caller runs that work itself.
class ThreadPool {
public:
    static constexpr int priorityLevels = 5;

    static ThreadPool& shared();

    // priority: 0 is the most urgent, priorityLevels - 1 the least.
    void submit(int priority, std::function<void()> task);

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

private:
    struct State;
    ThreadPool();
    static void work(std::shared_ptr<State> state);
    // Runs, on the calling thread, the queued work that no idle thread is
    // there for, after a thread could not be started.
    static void runWithoutThread(const std::shared_ptr<State>& state);
    static std::function<void()> takeLocked(State& state);

    // Worker threads are detached and share this state, so it outlives the
    // pool object itself during shutdown.
    std::shared_ptr<State> state_;
};

} // namespace lumora::foundation
