#include "foundation/DispatchQueue.h"

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadPool.h"

#include <algorithm>
#include <exception>
#include <future>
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
    std::promise<void> finished;
    auto done = finished.get_future();
    RunLoop::main().enqueue([&task, &finished] {
        try {
            task();
            finished.set_value();
        } catch (...) {
            finished.set_exception(std::current_exception());
        }
    });
    done.get();
}

} // namespace lumora::foundation
