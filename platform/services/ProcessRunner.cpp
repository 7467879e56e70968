/*
 * Runs helper programs with posix_spawnp rather than a shell, with standard input and error on
 * /dev/null and standard output on /dev/null or a pipe. start() hands the child to a detached
 * thread that only reaps it. output() reads the pipe until end of file, a deadline or a size cap,
 * then judges the exit status. Small owning wrappers release pipe ends and spawn objects on every
 * return path, and one SystemProcessRunner serves the process.
 */
#include "services/ProcessRunner.h"

#include "foundation/Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lumora::services {

namespace {

// Owns one end of a pipe.
class FileDescriptor {
public:
    // -1 marks an empty holder; reset() closes at most once and leaves it empty, so the destructor
    // after an explicit reset closes nothing.
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        // The child starts with no blocked signals and default handlers,
        // whatever our threads have set up.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // SIGPIPE is put back to its default action, so a child writing to a closed pipe is ended
        // by it instead of inheriting an ignore setting.
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The pointers borrow argv's strings and end with the null entry the spawn call expects, so they
// are valid only while argv lives unchanged.
std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns argv with stdin and stderr on /dev/null and stdout on outFd (or
// /dev/null when outFd is negative). Returns the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, int outFd) {
    if (argv.empty() || argv[0].empty())
        return -1;
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(actions.get(), outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes;
    auto pointers = argumentPointers(argv);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH and returns an error number rather than setting errno,
    // which is why strerror is given failed.
    int failed =
        posix_spawnp(&pid, pointers[0], actions.get(), attributes.get(), pointers.data(), environ);
    if (failed != 0) {
        foundation::log("Could not start " + argv[0] + ": " + std::strerror(failed));
        return -1;
    }
    return pid;
}

bool exitedCleanly(pid_t pid) {
    int status = 0;
    // Waits again when a signal interrupts; any other waitpid failure, a nonzero exit or an end by
    // signal counts as unclean.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SystemProcessRunner : public ProcessRunner {
public:
    bool start(const std::vector<std::string>& argv) override {
        pid_t pid = spawn(argv, -1);
        if (pid < 0)
            return false;
        // Reap it whenever it ends, so no zombie is left behind.
        std::thread([pid] { exitedCleanly(pid); }).detach();
        return true;
    }

    std::optional<std::string> output(const std::vector<std::string>& argv,
                                      double timeoutSeconds) override {
        int ends[2];
        // O_CLOEXEC keeps both ends out of the child; the dup2 onto standard output makes a
        // descriptor without that flag, so only that copy survives the exec.
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        FileDescriptor readEnd(ends[0]);
        FileDescriptor writeEnd(ends[1]);
        pid_t pid = spawn(argv, writeEnd.get());
        // The parent drops its write end at once, or read() would never see end of file after the
        // child exits.
        writeEnd.reset();
        if (pid < 0)
            return std::nullopt;

        std::string text;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        bool timedOut = false;
        for (;;) {
            // Whole milliseconds to the deadline: with a 0.5 s timeout and 120 ms spent, poll
            // waits at most 380 ms, and under 1 ms left truncates to 0 and counts as timed out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            pollfd waiting{readEnd.get(), POLLIN, 0};
            int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            // Zero from poll means the wait ran out; any other poll error ends reading without a
            // kill and leaves the exit status to decide.
            if (ready <= 0) {
                timedOut = ready == 0;
                break;
            }
            char buffer[4096];
            ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes is end of file: the child has closed its standard output.
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
            // A helper that answers with more than this is not answering.
            if (text.size() > (1u << 20)) {
                timedOut = true;
                break;
            }
        }
        // The child is killed and then reaped, so an overdue or over-long helper leaves no zombie.
        if (timedOut) {
            ::kill(pid, SIGKILL);
            exitedCleanly(pid);
            foundation::log(argv[0] + " did not answer in time");
            return std::nullopt;
        }
        if (!exitedCleanly(pid))
            return std::nullopt;
        return text;
    }
};

} // namespace

std::shared_ptr<ProcessRunner> ProcessRunner::system() {
    static auto runner = std::make_shared<SystemProcessRunner>();
    return runner;
}

} // namespace lumora::services
