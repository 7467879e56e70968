/*
 * Keeps a process-wide list of live captures under the registry's lock. The log's deliver walks
 * that list, and each capture appends the line under its own lock and wakes its waiters.
 */
#include "foundation/LogCapture.h"

#include "foundation/Immortal.h"

#include <algorithm>
#include <chrono>

namespace lumora::foundation {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
};

Registry& registry() {
    // Threads may still log while the program exits.
    static Immortal<Registry> instance([] { return Registry{}; });
    return instance.get();
}

} // namespace

LogCapture::LogCapture() {
    std::lock_guard lock(registry().mutex);
    // Registered only at construction, so a capture sees just the lines logged after it exists.
    registry().captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(registry().mutex);
    auto& captures = registry().captures;
    // Removed under the same lock that deliver holds, so once the destructor returns no delivery
    // can reach this object.
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string LogCapture::text() const {
    std::string text;
    for (const auto& line : lines())
        text += line + "\n";
    return text;
}

std::vector<std::string> LogCapture::waitForLines(size_t count, double patienceSeconds) const {
    std::unique_lock lock(mutex_);
    // The predicate returns at once when enough lines are already there, with count 0 included; on
    // timeout whatever arrived is returned.
    arrived_.wait_for(lock, std::chrono::duration<double>(patienceSeconds),
                      [&] { return lines_.size() >= count; });
    return lines_;
}

void LogCapture::deliver(const std::string& line) {
    std::lock_guard lock(registry().mutex);
    for (LogCapture* capture : registry().captures)
        capture->receive(line);
}

void LogCapture::receive(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    arrived_.notify_all();
}

} // namespace lumora::foundation
