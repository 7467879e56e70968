#include "imaging/RowBands.h"

#include "foundation/RowBands.h"
#include "imaging/RunningRender.h"

#include <algorithm>

namespace lumora::imaging {

int effectiveThreadCount(int threadCount) {
    int share = RunningRender::coresPerRender();
    return threadCount > 0 ? std::min(threadCount, share) : share;
}

void forEachRowBand(int rows, int threadCount, const std::function<void(int, int)>& work) {
    // Bands of fewer than 16 rows cost more to hand over than they save.
    foundation::forEachBand(
        rows, std::min(effectiveThreadCount(threadCount), std::max(rows / 16, 1)), work);
}

} // namespace lumora::imaging
