#pragma once

// Internal to the imaging module.

#include <functional>

namespace lumora::imaging {

// Runs work(begin, end) over [0, rows) in bands on the shared thread pool,
// at most threadCount at once (0: every core), and no more than this
// render's share of the cores while others run; the calling thread takes
// the first band. Returns when every band is done.
//
// The media module has the same helper without the thread count; both could
// move to foundation as one.
void forEachRowBand(int rows, int threadCount, const std::function<void(int begin, int end)>& work);

// The threads a render with this setting uses now.
int effectiveThreadCount(int threadCount);

} // namespace lumora::imaging
