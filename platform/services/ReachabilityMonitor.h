#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace lumora::services {

// Watches whether the machine has a route to the internet: a default route
// (IPv4 or IPv6) on an interface other than loopback. A background thread
// checks every few seconds; the first check completes the initialisation,
// later checks report changes. Callbacks run on that thread.
class ReachabilityMonitor {
public:
    // True when a default route exists right now.
    using RouteSource = std::function<bool()>;
    using Callback = std::function<void(ReachabilityMonitor&)>;

    static constexpr double defaultInterval = 3.0;

    // A monitor of the route to the internet, from the kernel's routing
    // tables. It starts checking with start().
    static std::shared_ptr<ReachabilityMonitor> forInternetConnection();
    explicit ReachabilityMonitor(RouteSource source, double intervalSeconds = defaultInterval);
    ~ReachabilityMonitor();

    bool isReachable() const;
    bool isInitialized() const;

    void setReachabilityChangeCallback(Callback callback);
    void setInitializationCompleteCallback(Callback callback);

    // Checks now and then every interval on the monitor's thread.
    void start();
    // Ends the checks; safe from a callback.
    void stop();
    // One check on the calling thread, with the callbacks it causes.
    void update();

    // The default-route test over the text of /proc/net/route and
    // /proc/net/ipv6_route.
    static bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);
    static bool systemHasDefaultRoute();

    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

private:
    void run();

    RouteSource source_;
    double interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex checkMutex_;
    bool reachable_ = false;
    bool initialized_ = false;
    bool stopping_ = false;
    Callback changeCallback_;
    Callback initializationCallback_;
    std::thread thread_;
};

} // namespace lumora::services
