#pragma once

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// Catches what is written on standard output, including from other threads,
// so a test can wait for the debug-log lines of a completion that runs on a
// queue of its own.
class StdoutPipe {
public:
    StdoutPipe() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd_ = ends[0];
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[1]);
        }
    }
    ~StdoutPipe() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        if (readEnd_ >= 0)
            ::close(readEnd_);
    }
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;

    // The lines written so far, waiting up to `patienceSeconds` for at least
    // `count` of them. The wait only bounds a broken run; results never
    // depend on it.
    std::vector<std::string> lines(size_t count, double patienceSeconds = 10) {
        for (;;) {
            collect(0);
            if (complete_.size() >= count)
                break;
            if (!collect(static_cast<int>(patienceSeconds * 1000)))
                break;
        }
        return complete_;
    }
    // Whatever has arrived, without waiting.
    std::vector<std::string> linesSoFar() {
        std::fflush(stdout);
        while (collect(0)) {
        }
        return complete_;
    }

private:
    // Reads what is available within the wait; false when nothing came.
    bool collect(int waitMilliseconds) {
        pollfd ready{readEnd_, POLLIN, 0};
        if (readEnd_ < 0 || ::poll(&ready, 1, waitMilliseconds) <= 0)
            return false;
        char buffer[4096];
        ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        partial_.append(buffer, static_cast<size_t>(got));
        size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            complete_.push_back(partial_.substr(0, newline));
            partial_.erase(0, newline + 1);
        }
        return true;
    }

    int saved_ = -1;
    int readEnd_ = -1;
    std::string partial_;
    std::vector<std::string> complete_;
};
