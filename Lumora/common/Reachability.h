#pragma once

#include "services/ReachabilityMonitor.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumora::ui {
class View;
}

namespace lumora {

// Passes the platform's reachability reports on to lists of blocks: each
// change to every block of changeBlocks, the first report to every block of
// inititializedBlocks, in list order, with the reachable flag. Blocks are
// called on the monitor's thread; the lists have no lock of their own, so
// fill them before the monitor reports.
class Reachability {
public:
    static Reachability& shared();

    // Watches the route to the internet.
    Reachability();
    // Reports what the given monitor reports (tests drive it themselves).
    explicit Reachability(std::shared_ptr<services::ReachabilityMonitor> monitor);
    ~Reachability();

    const std::shared_ptr<services::ReachabilityMonitor> reach;
    std::vector<std::function<void(bool)>> changeBlocks;
    std::vector<std::function<void(bool)>> inititializedBlocks;
    std::shared_ptr<ui::View> view;

    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

private:
    static void callEach(const std::vector<std::function<void(bool)>>& blocks,
                         services::ReachabilityMonitor& monitor);
};

} // namespace lumora
