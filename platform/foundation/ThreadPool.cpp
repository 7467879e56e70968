#include "foundation/ThreadPool.h"

#include "foundation/GuardedTask.h"
#include "foundation/Log.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace lumora::foundation {

namespace {
constexpr size_t maximumThreads = 64;
}

struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::array<std::deque<std::function<void()>>, priorityLevels> tasks;
    size_t threads = 0;
    size_t idle = 0;
    size_t queued = 0;
};

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool() : state_(std::make_shared<State>()) {}

void ThreadPool::submit(int priority, std::function<void()> task) {
    priority = std::clamp(priority, 0, priorityLevels - 1);
    bool startThread = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks[static_cast<size_t>(priority)].push_back(std::move(task));
        ++state_->queued;
        // Idle threads may already be spoken for by earlier tasks.
        if (state_->idle < state_->queued && state_->threads < maximumThreads) {
            ++state_->threads;
            startThread = true;
        }
    }
    if (!startThread) {
        state_->workArrived.notify_one();
        return;
    }
    try {
        std::thread(work, state_).detach();
    } catch (const std::exception& error) {
        // Out of threads or of memory for one (a memory limit, a process
        // cap): the work still has to happen and its caller still has to
        // hear how it went, so what no thread is free for runs here rather
        // than waiting for ever.
        log(std::string("Could not start a thread for a global queue (") + error.what() +
            "): the task runs on the caller's thread");
        runWithoutThread(state_);
    }
}

void ThreadPool::runWithoutThread(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    --state->threads;
    while (state->queued > state->idle) {
        std::function<void()> task = takeLocked(*state);
        lock.unlock();
        runGuarded(task, "a global queue");
        task = nullptr;
        lock.lock();
    }
}

std::function<void()> ThreadPool::takeLocked(State& state) {
    std::function<void()> task;
    for (auto& level : state.tasks) {
        if (!level.empty()) {
            task = std::move(level.front());
            level.pop_front();
            break;
        }
    }
    --state.queued;
    return task;
}

void ThreadPool::work(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->idle;
        state->workArrived.wait(lock, [&] { return state->queued > 0; });
        --state->idle;
        std::function<void()> task = takeLocked(*state);
        lock.unlock();
        runGuarded(task, "a global queue");
        task = nullptr;
        lock.lock();
    }
}

} // namespace lumora::foundation
