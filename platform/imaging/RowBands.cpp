#include "imaging/RowBands.h"

#include "foundation/RowBands.h"

#include <algorithm>
#include <thread>

namespace lumora::imaging {

int effectiveThreadCount(int threadCount) {
    static const int cores = int(std::max(std::thread::hardware_concurrency(), 1u));
    return threadCount > 0 ? threadCount : cores;
}

void forEachRowBand(int rows, int threadCount, const std::function<void(int, int)>& work) {
    // Bands of fewer than 16 rows cost more to hand over than they save.
    foundation::forEachBand(
        rows, std::min(effectiveThreadCount(threadCount), std::max(rows / 16, 1)), work);
}

} // namespace lumora::imaging
