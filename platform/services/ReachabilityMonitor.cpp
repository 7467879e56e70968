/*
 * Decides reachability by scanning the kernel's IPv4 and IPv6 route tables for an up,
 * non-rejecting default route off loopback, and repeats that test on a background thread. mutex_
 * guards the state, callbacks and thread handle, while checkMutex_ serializes whole checks.
 * update() records the result and picks at most one callback, which runs after mutex_ is released.
 */
#include "services/ReachabilityMonitor.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::services {

namespace {

constexpr unsigned long routeUp = 0x1;
constexpr unsigned long routeReject = 0x200;

// Splits on runs of spaces and tabs, so column alignment does not matter; a blank line yields no
// fields and is skipped by both scans.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// The whole field must be hexadecimal: "0003" gives 3, while "0003x" or an empty field fails and
// its line is skipped.
bool hexValue(std::string_view text, unsigned long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// An empty field is not zero, so a missing column cannot pass as a default destination or mask.
bool allZeros(std::string_view text) {
    return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

template <typename Visit> void eachLine(std::string_view text, Visit visit) {
    size_t at = 0;
    // The <= also visits the piece after a final newline; it is empty, has no fields and is
    // skipped.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(at, end - at));
        at = end + 1;
    }
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ...
bool ipv4Default(std::string_view table) {
    bool found = false;
    eachLine(table, [&](std::string_view line) {
        auto fields = fieldsOf(line);
        if (fields.size() < 8 || fields[0] == "Iface" || fields[0] == "lo")
            return;
        unsigned long flags = 0;
        if (!hexValue(fields[3], flags))
            return;
        // All-zero destination and mask make a default route; a line such as "eth0 00000000
        // <gateway> 0003 0 0 100 00000000" has flags 3, up without reject, so it counts.
        if (allZeros(fields[1]) && allZeros(fields[7]) && (flags & routeUp) &&
            !(flags & routeReject))
            found = true;
    });
    return found;
}

// destination prefix source prefix next-hop metric refcount use flags iface
bool ipv6Default(std::string_view table) {
    bool found = false;
    eachLine(table, [&](std::string_view line) {
        auto fields = fieldsOf(line);
        // Here the interface is field 9 and the flags field 8; a default route has an all-zero
        // destination and a zero prefix length.
        if (fields.size() < 10 || fields[9] == "lo")
            return;
        unsigned long flags = 0;
        if (!hexValue(fields[8], flags))
            return;
        if (allZeros(fields[0]) && allZeros(fields[1]) && (flags & routeUp) &&
            !(flags & routeReject))
            found = true;
    });
    return found;
}

// A file that cannot be opened or read yields empty text, which finds no route.
std::string fileText(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

bool ReachabilityMonitor::hasDefaultRoute(std::string_view ipv4Routes,
                                          std::string_view ipv6Routes) {
    return ipv4Default(ipv4Routes) || ipv6Default(ipv6Routes);
}

bool ReachabilityMonitor::systemHasDefaultRoute() {
    return hasDefaultRoute(fileText("/proc/net/route"), fileText("/proc/net/ipv6_route"));
}

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::forInternetConnection() {
    return std::make_shared<ReachabilityMonitor>(systemHasDefaultRoute);
}

// A non-positive interval becomes one second, so 0 or -2 both poll once a second.
ReachabilityMonitor::ReachabilityMonitor(RouteSource source, double intervalSeconds)
    : source_(std::move(source)), interval_(intervalSeconds > 0 ? intervalSeconds : 1.0) {}

ReachabilityMonitor::~ReachabilityMonitor() {
    stop();
    // Only when the monitor's own thread lets go of the last reference.
    if (thread_.joinable())
        thread_.detach();
}

bool ReachabilityMonitor::isReachable() const {
    std::lock_guard lock(mutex_);
    return reachable_;
}

bool ReachabilityMonitor::isInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void ReachabilityMonitor::setReachabilityChangeCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    changeCallback_ = std::move(callback);
}

void ReachabilityMonitor::setInitializationCompleteCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    initializationCallback_ = std::move(callback);
}

void ReachabilityMonitor::update() {
    // One check at a time, so two checks cannot report the same change.
    std::lock_guard checking(checkMutex_);
    bool now = source_ ? source_() : false;
    Callback callback;
    {
        std::lock_guard lock(mutex_);
        bool wasInitialized = initialized_;
        bool changed = now != reachable_;
        reachable_ = now;
        initialized_ = true;
        // The first check only completes initialisation, whatever it finds; the change callback
        // fires only when a later check flips the value.
        if (!wasInitialized)
            callback = initializationCallback_;
        else if (changed)
            callback = changeCallback_;
    }
    // The callback was copied under the lock and runs without it, so it may call isReachable, the
    // setters or stop() without deadlocking.
    if (callback)
        callback(*this);
}

void ReachabilityMonitor::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ReachabilityMonitor::stop() {
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A callback that stops its own monitor cannot wait for itself: the
        // thread ends after the callback and is joined by a later stop().
        if (thread_.get_id() == std::this_thread::get_id())
            return;
        // The thread is taken out under the lock but joined outside it, because run() needs mutex_
        // to see stopping_ and return.
        ending.swap(thread_);
    }
    wake_.notify_all();
    if (ending.joinable())
        ending.join();
}

void ReachabilityMonitor::run() {
    for (;;) {
        update();
        std::unique_lock lock(mutex_);
        // The predicate lets a stop() before or during the wait end it at once instead of after
        // the full interval.
        wake_.wait_for(lock, std::chrono::duration<double>(interval_),
                       [this] { return stopping_; });
        if (stopping_)
            return;
    }
}

} // namespace lumora::services
