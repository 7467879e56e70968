/*
 * Bridges a reachability monitor to the two block lists. The monitor's change and first-report
 * callbacks each walk one list, reading the reachable flag for every block. The destructor
 * detaches both callbacks.
 */
#include "common/Reachability.h"

namespace lumora {

Reachability& Reachability::shared() {
    // The shared instance is made on the first call, and from then on it watches the internet
    // route for the rest of the process.
    static Reachability reachability;
    return reachability;
}

Reachability::Reachability()
    : Reachability(services::ReachabilityMonitor::forInternetConnection()) {
    // Only this constructor starts the monitor. An injected monitor is left for its owner to
    // start.
    reach->start();
}

Reachability::Reachability(std::shared_ptr<services::ReachabilityMonitor> monitor)
    : reach(std::move(monitor)) {
    // Both callbacks capture `this`, which is why the destructor must clear them.
    reach->setReachabilityChangeCallback(
        [this](services::ReachabilityMonitor& monitor) { callEach(changeBlocks, monitor); });
    reach->setInitializationCompleteCallback(
        [this](services::ReachabilityMonitor& monitor) { callEach(inititializedBlocks, monitor); });
}

Reachability::~Reachability() {
    // The monitor may outlive the wrapper; it must not call back into it.
    reach->setReachabilityChangeCallback(nullptr);
    reach->setInitializationCompleteCallback(nullptr);
}

void Reachability::callEach(const std::vector<std::function<void(bool)>>& blocks,
                            services::ReachabilityMonitor& monitor) {
    for (const auto& block : blocks) {
        // Empty blocks are skipped, and the reachable flag is read afresh for each block.
        if (block)
            block(monitor.isReachable());
    }
}

} // namespace lumora
