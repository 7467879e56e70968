#include "foundation/DispatchQueue.h"

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <unistd.h>

namespace lumora::foundation {
DispatchQueue& DispatchQueue::main() {
    static DispatchQueue queue(true, Qos::UserInteractive);
    return queue;
}

DispatchQueue& DispatchQueue::global(Qos qos) {
    static DispatchQueue userInteractive(false, Qos::UserInteractive);
    static DispatchQueue userInitiated(false, Qos::UserInitiated);
    static DispatchQueue normal(false, Qos::Default);
    static DispatchQueue utility(false, Qos::Utility);
    static DispatchQueue background(false, Qos::Background);
    switch (qos) {
    case Qos::UserInteractive:
        return userInteractive;
    case Qos::UserInitiated:
        return userInitiated;
    case Qos::Default:
        return normal;
    case Qos::Utility:
        return utility;
    case Qos::Background:
        return background;
    }
    return normal;
}

// On Linux the thread that started the process has the process's id.
bool DispatchQueue::isMainThread() {
    return gettid() == getpid();
}

void DispatchQueue::async(std::function<void()> task) {
    if (!task)
        return;
    if (isMain_)
        RunLoop::main().enqueue(std::move(task));
    else
        ThreadPool::shared().submit(static_cast<int>(qos_), std::move(task));
}

void DispatchQueue::asyncAfter(double seconds, std::function<void()> task) {
    if (!task)
        return;
    // NaN and negative delays mean now; an infinite one never falls due.
    double deadline = Clock::now() + (seconds > 0 ? seconds : 0.0);
    if (isMain_) {
        RunLoop::main().enqueueAt(deadline, std::move(task));
        return;
    }
    RunLoop::main().enqueueAt(deadline,
                              [this, task = std::move(task)]() mutable { async(std::move(task)); });
}

void DispatchQueue::sync(const std::function<void()>& task) {
    if (!task)
        return;
    // Global queues are concurrent, so running on the caller's thread is
    // what waiting for a pool thread would amount to.
    if (!isMain_ || isMainThread()) {
        task();
        return;
    }
    // The main thread hands its failure over and lets go of it under the
    // lock, so the caller alone holds the exception from then on and frees
    // it on its own thread.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    RunLoop::main().enqueue([&] {
        std::exception_ptr caught;
        try {
            task();
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard lock(mutex);
        failure = std::move(caught);
        done = true;
        ended.notify_one();
    });
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lumora::foundation
