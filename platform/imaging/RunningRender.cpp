/*
 * Counts the renders in progress in a process-wide atomic, raised by each RunningRender's
 * constructor and lowered by its destructor, and divides the cores among them.
 */
#include "imaging/RunningRender.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumora::imaging {

namespace {

std::atomic<int> runningRenders{0};

int coreCount() {
    static const int cores = int(std::max(std::thread::hardware_concurrency(), 1u));
    return cores;
}

} // namespace

RunningRender::RunningRender() {
    runningRenders.fetch_add(1, std::memory_order_relaxed);
}

RunningRender::~RunningRender() {
    runningRenders.fetch_sub(1, std::memory_order_relaxed);
}

int RunningRender::coresPerRender() {
    int running = std::max(runningRenders.load(std::memory_order_relaxed), 1);
    // With 8 cores and 3 renders, each gets 2; with 20 renders, each still gets 1.
    return std::max(coreCount() / running, 1);
}

int effectiveThreadCount(int threadCount) {
    int share = RunningRender::coresPerRender();
    return threadCount > 0 ? std::min(threadCount, share) : share;
}

} // namespace lumora::imaging
