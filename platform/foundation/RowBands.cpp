#include "foundation/RowBands.h"

#include "foundation/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <latch>
#include <thread>

namespace lumora::foundation {

void forEachBand(int rows, int bands, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    auto bandStart = [&](int band) { return int(std::int64_t(rows) * band / bands); };
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
        ThreadPool::shared().submit(0, [&, band] {
            work(bandStart(band), bandStart(band + 1));
            done.count_down();
        });
    }
    work(0, bandStart(1));
    done.wait();
}

void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work) {
    if (threads <= 0)
        threads = int(std::max(std::thread::hardware_concurrency(), 1u));
    forEachBand(rows, std::min(threads, std::max(rows / minimumBandRows, 1)), work);
}

} // namespace lumora::foundation
