#pragma once

// Internal to the media module.

#include <functional>

namespace lumora::media {

// Runs work(begin, end) over [0, rows) in bands on the shared thread pool
// (the calling thread takes the first band) and returns when all are done.
void parallelRows(int rows, const std::function<void(int begin, int end)>& work);

} // namespace lumora::media
