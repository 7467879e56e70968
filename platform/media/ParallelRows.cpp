/*
 * Runs work over bands of rows in parallel, with hardware threads clamped to 1–8 and at most one
 * worker per 32 rows.
 */
#include "media/ParallelRows.h"

#include "foundation/RowBands.h"

#include <algorithm>
#include <thread>

namespace lumora::media {

void parallelRows(int rows, const std::function<void(int, int)>& work) {
    static const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    foundation::forEachBand(rows, std::min(workers, rows / 32), work);
}

} // namespace lumora::media
