#pragma once

#include "services/ProcessRunner.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

// Stands in for the real process runner: records every argument vector and
// answers output() from a table keyed by the whole vector.
class RecordingRunner : public services::ProcessRunner {
public:
    using Argv = std::vector<std::string>;

    bool start(const Argv& argv) override {
        std::lock_guard lock(mutex_);
        started.push_back(argv);
        return startSucceeds;
    }
    std::optional<std::string> output(const Argv& argv, double) override {
        std::lock_guard lock(mutex_);
        asked.push_back(argv);
        auto found = answers.find(argv);
        if (found == answers.end())
            return std::nullopt;
        return found->second;
    }

    std::vector<Argv> started;
    std::vector<Argv> asked;
    std::map<Argv, std::optional<std::string>> answers;
    bool startSucceeds = true;

private:
    std::mutex mutex_;
};

} // namespace lumora::testing
