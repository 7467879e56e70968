#include "imaging/RowBands.h"

#include "foundation/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <latch>
#include <thread>

namespace lumora::imaging {

int effectiveThreadCount(int threadCount) {
    static const int cores = int(std::max(std::thread::hardware_concurrency(), 1u));
    return threadCount > 0 ? threadCount : cores;
}

void forEachRowBand(int rows, int threadCount, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    // Bands of fewer than 16 rows cost more to hand over than they save.
    int bands = std::min(effectiveThreadCount(threadCount), std::max(rows / 16, 1));
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    auto bandStart = [&](int band) { return int(std::int64_t(rows) * band / bands); };
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
        foundation::ThreadPool::shared().submit(0, [&, band] {
            work(bandStart(band), bandStart(band + 1));
            done.count_down();
        });
    }
    work(0, bandStart(1));
    done.wait();
}

} // namespace lumora::imaging
