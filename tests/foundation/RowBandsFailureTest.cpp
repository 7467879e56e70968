#include "foundation/RowBands.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using namespace lumora;

namespace {

constexpr int rows = 64;
constexpr int bands = 4; // bands of 16 rows: the caller's starts at row 0

// What the bands did, shared with a call that may never come back.
struct Run {
    std::set<int> throwingBands; // by first row
    std::atomic<int> ended{0};   // bands that returned or threw
    int endedWhenCallerHeard = -1;
    std::string heard; // what the caller caught, empty when nothing
};

// Calls forEachBand on a thread of its own, so that a call that never
// returns fails the test instead of hanging it.
std::shared_ptr<Run> runBands(std::set<int> throwingBands) {
    auto run = std::make_shared<Run>();
    run->throwingBands = std::move(throwingBands);
    auto call = std::async(std::launch::async, [run] {
        try {
            foundation::forEachBand(rows, bands, [&](int begin, int) {
                // The others are slow: a caller that leaves early leaves
                // before them.
                if (!run->throwingBands.count(begin))
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                run->ended.fetch_add(1);
                if (run->throwingBands.count(begin))
                    throw std::runtime_error("band at row " + std::to_string(begin));
            });
        } catch (const std::runtime_error& error) {
            run->heard = error.what();
        }
        run->endedWhenCallerHeard = run->ended.load();
    });
    if (call.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "forEachBand never returned";
        // The hung call keeps its own state; the test goes on without it.
        new std::future<void>(std::move(call));
        return nullptr;
    }
    call.get();
    return run;
}

} // namespace

TEST(RowBandsFailure, AThrowingBandReachesTheCallerAfterEveryBandEnded) {
    struct Case {
        const char* name;
        std::set<int> throwing;
    };
    for (const Case& c : {Case{"a pool thread's band", {32}}, Case{"the caller's own band", {0}},
                          Case{"the last band", {48}}}) {
        SCOPED_TRACE(c.name);
        auto run = runBands(c.throwing);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->heard, "band at row " + std::to_string(*c.throwing.begin()));
        EXPECT_EQ(run->endedWhenCallerHeard, bands);
    }
}

TEST(RowBandsFailure, OfSeveralThrowingBandsOneReachesTheCaller) {
    auto run = runBands({0, 16, 48});
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->heard == "band at row 0" || run->heard == "band at row 16" ||
                run->heard == "band at row 48")
        << run->heard;
    EXPECT_EQ(run->endedWhenCallerHeard, bands);
}

TEST(RowBandsFailure, BandsThatDoNotThrowStillWorkEveryRow) {
    auto run = runBands({});
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->heard.empty());
    EXPECT_EQ(run->endedWhenCallerHeard, bands);
}
