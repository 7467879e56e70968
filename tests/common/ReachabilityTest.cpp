/*
 * Tests for a Reachability wrapper built on a shared ReachabilityMonitor. The monitor's first
 * update calls each initialized block with the current reachable flag. Each later update that
 * flips the flag calls every change block, in the order the blocks were added. An update that
 * changes nothing calls no block. Once the wrapper is destroyed, the monitor stops calling its
 * blocks.
 */
#include "common/Reachability.h"

#include <gtest/gtest.h>

using lumora::Reachability;
using lumora::services::ReachabilityMonitor;

namespace {

TEST(Reachability, StartsWithEmptyListsAndNoView) {
    Reachability reachability(std::make_shared<ReachabilityMonitor>([] { return true; }));
    EXPECT_TRUE(reachability.changeBlocks.empty());
    EXPECT_TRUE(reachability.inititializedBlocks.empty());
    EXPECT_EQ(reachability.view, nullptr);
    ASSERT_NE(reachability.reach, nullptr);
}

TEST(Reachability, CallsEachListInOrderWithTheReachableFlag) {
    bool route = false;
    auto monitor = std::make_shared<ReachabilityMonitor>([&] { return route; });
    Reachability reachability(monitor);
    std::vector<std::string> calls;
    for (const char* name : {"first", "second"}) {
        reachability.inititializedBlocks.push_back([&calls, name](bool reachable) {
            calls.push_back(std::string("init ") + name + (reachable ? " up" : " down"));
        });
        reachability.changeBlocks.push_back([&calls, name](bool reachable) {
            calls.push_back(std::string("change ") + name + (reachable ? " up" : " down"));
        });
    }
    monitor->update();
    // The first update saw the route down, so the init blocks got false; this flip is what the
    // change blocks report.
    route = true;
    monitor->update();
    // A third update with the route unchanged adds no call, which is why the list ends after the
    // two change entries.
    monitor->update();
    EXPECT_EQ(calls, (std::vector<std::string>{"init first down", "init second down",
                                               "change first up", "change second up"}));
}

TEST(Reachability, WithNoBlocksAReportDoesNothing) {
    bool route = true;
    auto monitor = std::make_shared<ReachabilityMonitor>([&] { return route; });
    Reachability reachability(monitor);
    monitor->update();
    route = false;
    monitor->update();
    // The monitor still records the flip even though nothing listens to it.
    EXPECT_FALSE(monitor->isReachable());
    EXPECT_TRUE(reachability.changeBlocks.empty());
}

TEST(Reachability, AMonitorThatOutlivesTheWrapperNoLongerCallsIt) {
    bool route = true;
    auto monitor = std::make_shared<ReachabilityMonitor>([&] { return route; });
    int calls = 0;
    {
        Reachability reachability(monitor);
        reachability.changeBlocks.push_back([&](bool) { ++calls; });
        // This first update only sets the starting state, so the change block is not called yet.
        // The only flip comes after the wrapper is gone.
        monitor->update();
    }
    route = false;
    monitor->update();
    EXPECT_EQ(calls, 0);
}

} // namespace
