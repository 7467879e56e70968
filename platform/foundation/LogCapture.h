#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::foundation {

// Receives every line the debug log writes while it lives, from any
// thread, besides standard output, so a test can read what was logged.
// Captures may nest; each sees the lines logged during its own life.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far, without waiting.
    std::vector<std::string> lines() const;
    // The lines so far as standard output shows them: each ends in a newline.
    std::string text() const;
    // The lines so far, waiting up to `patienceSeconds` for at least `count`
    // of them to arrive from other threads. The wait only bounds a broken
    // run; results never depend on it.
    std::vector<std::string> waitForLines(size_t count, double patienceSeconds = 10) const;

    // Called by the log for each line it writes.
    static void deliver(const std::string& line);

private:
    void receive(const std::string& line);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> lines_;
};

} // namespace lumora::foundation
