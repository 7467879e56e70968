#pragma once

#include <functional>

namespace lumora::foundation {

// Runs work(begin, end) over [0, rows) split into `bands` equal bands on the
// shared thread pool (the calling thread takes the first band) and returns
// when all are done. One band or fewer runs everything on the caller.
void forEachBand(int rows, int bands, const std::function<void(int begin, int end)>& work);

} // namespace lumora::foundation
