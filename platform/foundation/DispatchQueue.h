#pragma once

#include <functional>

namespace lumora::foundation {

// Quality of service of a global queue, most urgent first.
enum class Qos { UserInteractive, UserInitiated, Default, Utility, Background };

// Where work runs: the main queue (first in, first out, one task at a time,
// drained by RunLoop::main() on the main thread) or a global queue that runs
// its tasks concurrently on a shared thread pool.
class DispatchQueue {
public:
    static DispatchQueue& main();
    static DispatchQueue& global(Qos qos = Qos::Default);
    // True on the thread that started the program.
    static bool isMainThread();

    bool isMain() const { return isMain_; }
    Qos qos() const { return qos_; }

    void async(std::function<void()> task);
    // Delayed work is timed by the main run loop (Clock time), then runs on
    // this queue. Equal deadlines keep submission order.
    void asyncAfter(double seconds, std::function<void()> task);
    // Runs the task and returns when it has finished, rethrowing what it
    // threw. Onto the main queue from the main thread it runs at once;
    // from another thread it waits for the main loop to take it.
    void sync(const std::function<void()>& task);

    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

private:
    DispatchQueue(bool isMain, Qos qos) : isMain_(isMain), qos_(qos) {}

    bool isMain_;
    Qos qos_;
};

} // namespace lumora::foundation
