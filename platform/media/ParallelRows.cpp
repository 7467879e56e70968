#include "media/ParallelRows.h"

#include "foundation/ThreadPool.h"

#include <algorithm>
#include <latch>
#include <thread>

namespace lumora::media {

void parallelRows(int rows, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    static const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    int bands = std::min(workers, rows / 32);
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    auto bandStart = [&](int band) { return int(int64_t(rows) * band / bands); };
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

} // namespace lumora::media
