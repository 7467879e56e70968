#pragma once

#include <functional>

namespace lumora::foundation {

// Runs work(begin, end) over [0, rows) split into `bands` equal bands on the
// shared thread pool (the calling thread takes the first band) and returns
// when all are done. One band or fewer runs everything on the caller. When
// bands throw, the first exception reaches the caller after every band has
// ended.
void forEachBand(int rows, int bands, const std::function<void(int begin, int end)>& work);

// The thinnest band forEachRowBand hands to another thread.
inline constexpr int minimumBandRows = 16;

// The same over at most `threads` bands at once (0: one per core), none of
// them thinner than minimumBandRows: a thinner band costs more to hand over
// than it saves. A picture's rows are the usual case.
void forEachRowBand(int rows, int threads, const std::function<void(int begin, int end)>& work);

} // namespace lumora::foundation
