#pragma once

// Internal to the imaging module.

namespace lumora::imaging {

// Marks a render in progress for as long as it lives. While several renders
// run at once (a video's frames filtered side by side), each one bands its
// rows over its share of the cores rather than over all of them: bands on
// top of parallel frames only add threads that wait for each other.
class RunningRender {
public:
    RunningRender();
    ~RunningRender();
    RunningRender(const RunningRender&) = delete;
    RunningRender& operator=(const RunningRender&) = delete;

    // The cores each render in progress may use, at least one.
    static int coresPerRender();
};

// The threads a render asking for threadCount (0: every core) uses now: no
// more than its share of the cores.
int effectiveThreadCount(int threadCount);

} // namespace lumora::imaging
