/*
 * Tests forEachRowBand, which splits a row count into contiguous begin and end bands and calls
 * back once per band across threads. bandsOf collects each band and its thread under a mutex, then
 * sorts the bands by start so they can be checked end to end. The cases cover full coverage, band
 * counts against the thread count and minimumBandRows, a single band running on the caller, and no
 * calls when there are no rows.
 */
#include "foundation/RowBands.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace lumora;

namespace {

struct Banding {
    std::vector<std::pair<int, int>> bands;
    std::vector<std::thread::id> threads;
};

// Callbacks may run at the same time, hence the lock. Threads stay in call order and are not
// sorted along with the bands.
Banding bandsOf(int rows, int threads) {
    Banding seen;
    std::mutex mutex;
    foundation::forEachRowBand(rows, threads, [&](int begin, int end) {
        std::lock_guard lock(mutex);
        seen.bands.emplace_back(begin, end);
        seen.threads.push_back(std::this_thread::get_id());
    });
    std::sort(seen.bands.begin(), seen.bands.end());
    return seen;
}

} // namespace

TEST(RowBands, EveryRowIsWorkedOnceInBandsThatMeetEndToEnd) {
    struct Case {
        int rows;
        int threads;
    };
    // Zero threads still yields bands that cover all 500 rows.
    for (Case c : {Case{1, 4}, Case{31, 4}, Case{32, 4}, Case{100, 3}, Case{1080, 8}, Case{1081, 7},
                   Case{500, 0}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows on " + std::to_string(c.threads));
        Banding seen = bandsOf(c.rows, c.threads);
        ASSERT_FALSE(seen.bands.empty());
        EXPECT_EQ(seen.bands.front().first, 0);
        EXPECT_EQ(seen.bands.back().second, c.rows);
        for (size_t i = 1; i < seen.bands.size(); ++i)
            EXPECT_EQ(seen.bands[i].first, seen.bands[i - 1].second);
    }
}

TEST(RowBands, BandsAreNeverMoreThanTheThreadsNorThinnerThanTheLeastWorthHandingOver) {
    struct Case {
        int rows;
        int threads;
        size_t bands;
    };
    // Both limits apply: 64 rows on 3 threads give 3 bands, capped by the threads, while 15 rows
    // on 8 threads give one band.
    for (Case c : {Case{15, 8, 1}, Case{32, 8, 2}, Case{64, 3, 3}, Case{1080, 4, 4},
                   Case{1080, 1, 1}, Case{47, 8, 2}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows on " + std::to_string(c.threads));
        Banding seen = bandsOf(c.rows, c.threads);
        EXPECT_EQ(seen.bands.size(), c.bands);
        // A lone band may be thinner than the minimum, so width is checked only when the rows were
        // split.
        if (seen.bands.size() < 2)
            continue;
        for (auto [begin, end] : seen.bands)
            EXPECT_GE(end - begin, foundation::minimumBandRows);
    }
}

TEST(RowBands, ASingleBandRunsOnTheCallingThread) {
    // Exactly minimumBandRows rows make one band, which runs on the calling thread.
    Banding seen = bandsOf(foundation::minimumBandRows, 8);
    ASSERT_EQ(seen.threads.size(), 1u);
    EXPECT_EQ(seen.threads.front(), std::this_thread::get_id());
}

TEST(RowBands, NoRowsMeansNoWork) {
    // A negative count is treated like zero.
    for (int rows : {0, -3})
        EXPECT_TRUE(bandsOf(rows, 4).bands.empty());
}
