/*
 * Tests ReachabilityMonitor in two parts. The static hasDefaultRoute reads IPv4 and IPv6 routing
 * tables passed in as text. The monitor object calls an injected route check and reports its first
 * result through the initialisation callback, then later results only when they differ. Checks run
 * either on demand through update() or on the monitor's own thread between start() and stop().
 */
#include "services/ReachabilityMonitor.h"

#include "testing/TestFiles.h"

#include <atomic>

using lumora::testing::await;

using lumora::services::ReachabilityMonitor;

namespace {

// Column header of the IPv4 table; passed on its own, it stands for a table with no routes.
const char* ipv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(ReachabilityMonitorRoutes, FindsADefaultRouteOffLoopback) {
    std::string v4Default = std::string(ipv4Header) +
                            "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                            "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    std::string v4LocalOnly =
        std::string(ipv4Header) + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // Same as the first row of v4Default except for the Flags column, and expected to count as no
    // route.
    std::string v4Down =
        std::string(ipv4Header) + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    // A single IPv6 row on wlan0 whose destination and prefix fields are all zero.
    std::string v6Default =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n";
    // Here the all-zero destination row names lo, and the wlan0 row has a non-zero prefix field,
    // so neither gives reachability.
    std::string v6LoopbackReject =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n"
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001 wlan0\n";
    struct Case {
        std::string v4, v6;
        bool reachable;
    } cases[] = {
        {v4Default, "", true},
        {v4LocalOnly, "", false},
        {v4Down, "", false},
        {ipv4Header, v6Default, true},
        {ipv4Header, v6LoopbackReject, false},
        {"", "", false},
        {"garbage\nmore garbage with many fields a b c d e f g h i j\n", "x y", false},
    };
    // The table text is printed on failure to tell the cases apart; empty and malformed text must
    // give false rather than an error.
    for (const auto& c : cases)
        EXPECT_EQ(ReachabilityMonitor::hasDefaultRoute(c.v4, c.v6), c.reachable) << c.v4 << c.v6;
}

TEST(ReachabilityMonitorChecks, ReportsTheFirstCheckAsInitialisationThenOnlyChanges) {
    bool route = true;
    ReachabilityMonitor monitor([&] { return route; });
    std::vector<std::string> calls;
    monitor.setInitializationCompleteCallback([&](ReachabilityMonitor& m) {
        calls.push_back(std::string("initialised ") + (m.isReachable() ? "up" : "down"));
    });
    monitor.setReachabilityChangeCallback([&](ReachabilityMonitor& m) {
        calls.push_back(std::string("changed ") + (m.isReachable() ? "up" : "down"));
    });
    EXPECT_FALSE(monitor.isInitialized());
    // Trace: the first true only reports initialisation, the second true is no change, false
    // reports down, the second false is silent, and the last true reports up.
    for (bool next : {true, true, false, false, true}) {
        route = next;
        monitor.update();
    }
    EXPECT_TRUE(monitor.isInitialized());
    EXPECT_EQ(calls, (std::vector<std::string>{"initialised up", "changed down", "changed up"}));
}

TEST(ReachabilityMonitorChecks, ChecksOnItsOwnThreadUntilStopped) {
    std::atomic<bool> route{false};
    // Once started, the monitor calls this check from its own thread, so the flag is atomic.
    auto monitor = std::make_shared<ReachabilityMonitor>([&] { return route.load(); }, 0.01);
    std::promise<std::thread::id> initialised;
    std::promise<bool> changed;
    auto initialisedOn = initialised.get_future();
    auto changedTo = changed.get_future();
    monitor->setInitializationCompleteCallback(
        [&](ReachabilityMonitor&) { initialised.set_value(std::this_thread::get_id()); });
    monitor->setReachabilityChangeCallback([&](ReachabilityMonitor& m) {
        changed.set_value(m.isReachable());
        // stop() runs here on the monitor's own thread and again at the end on the test thread.
        m.stop();
    });
    monitor->start();
    // A differing thread id shows the first check ran off the test's thread.
    EXPECT_NE(await(initialisedOn), std::this_thread::get_id());
    route = true;
    EXPECT_TRUE(await(changedTo));
    monitor->stop();
}

} // namespace
