#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::services {

// Starts the desktop's helper programs (xdg-open, xdg-mime, xdg-user-dir).
// A program always gets its own argument vector and is never run through a
// shell, so nothing in a URL or a name can change what runs. Tests put a
// recording runner in its place.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts argv[0] (looked up on PATH) with the arguments and returns at
    // once; false when it could not be started. Its output is discarded.
    virtual bool start(const std::vector<std::string>& argv) = 0;
    // Runs the program to its end and returns what it wrote on standard
    // output; nothing when it could not start, exited with a failure or
    // was still running after timeoutSeconds (it is then killed).
    virtual std::optional<std::string> output(const std::vector<std::string>& argv,
                                              double timeoutSeconds) = 0;

    // The runner that spawns real processes.
    static std::shared_ptr<ProcessRunner> system();
};

} // namespace lumora::services
