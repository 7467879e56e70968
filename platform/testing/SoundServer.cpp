/*
 * Runs a private PulseAudio server for one test and records what reaches it. start checks the
 * tools and writes a script that makes a null sink the default and opens a Unix socket in the
 * runtime subfolder. It then spawns the daemon and points PULSE_SERVER at that socket until the
 * destructor restores the variable. startRecording spawns parec on the sink's monitor into
 * monitor.raw, which recording and recordedSamples read while the file grows. toneShare measures
 * one frequency in a block with the Goertzel recurrence.
 */
#include "testing/SoundServer.h"

#include "services/ProcessRunner.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so children inherit this process's environment, including the
// XDG_RUNTIME_DIR and PULSE_SERVER values set just before spawning.
extern char** environ;

namespace lumora::testing {

namespace fs = std::filesystem;

namespace {

// Names the null sink in the server script and, with .monitor added, the device parec records.
constexpr const char* sinkName = "lumora_test_sink";

// Starts argv with its output (and errors) going to `output`; -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Errors go to a sibling file, e.g. server.out.log, so they never mix with the recorded bytes.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (output + ".log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end and reaps it.
void stop(pid_t& pid, int signal) {
    // A pid of -1 (never started or already stopped) makes this do nothing, so the destructor may
    // run it after stopRecording.
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reset so a later call does not signal the old pid again.
    pid = -1;
}

// Polls `ready` every 50 ms for up to ten seconds: a server's start-up.
bool waitUntil(const std::function<bool()>& ready) {
    // 200 attempts at 50 ms make the ten seconds; the check after the loop gives one last chance.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

} // namespace

foundation::Result<std::unique_ptr<SoundServer>> SoundServer::start(const std::string& folder) {
    auto runner = services::ProcessRunner::system();
    // Each tool must answer --version within 20 seconds; the first that does not is named in error
    // 1.
    for (const char* program : {"pulseaudio", "pactl", "parec"})
        if (!runner->output({program, "--version"}, 20))
            return foundation::Error{"SoundServer", 1,
                                     std::string(program) +
                                         " is missing (scripts/setup installs PulseAudio)"};
    std::unique_ptr<SoundServer> server(new SoundServer(folder));
    std::string runtime = folder + "/runtime";
    std::error_code ignored;
    fs::create_directories(runtime, ignored);
    ::chmod(runtime.c_str(), 0700);
    std::string script = folder + "/server.pa";
    std::ofstream(script) << "load-module module-null-sink sink_name=" << sinkName
                          << " rate=48000 channels=2\n"
                          << "set-default-sink " << sinkName << "\n"
                          << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << runtime << "/native\n";

    // The server's own runtime folder and home; as root it warns and runs.
    std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    // Whether the variable was set is kept apart from its value, so an unset variable becomes
    // unset again rather than empty.
    bool hadRuntime = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    // Set only around the spawn so the daemon inherits it; this process gets its own value back
    // right after.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    server->server_ = spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F",
                             script, "--use-pid-file=no", "--disallow-exit", "--log-target=stderr"},
                            folder + "/server.out");
    if (hadRuntime)
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (server->server_ < 0)
        return foundation::Error{"SoundServer", 2, "pulseaudio did not start"};

    const char* oldServer = std::getenv("PULSE_SERVER");
    server->hadServer_ = oldServer != nullptr;
    server->savedServer_ = oldServer ? oldServer : "";
    // From here on, this process and its later children reach the test server through this socket.
    setenv("PULSE_SERVER", ("unix:" + runtime + "/native").c_str(), 1);
    // pactl info succeeding, with 5 seconds per try, shows the server accepts connections.
    bool answering = waitUntil([&] { return runner->output({"pactl", "info"}, 5).has_value(); });
    if (!answering)
        return foundation::Error{"SoundServer", 3, "pulseaudio did not answer"};
    return server;
}

SoundServer::~SoundServer() {
    // The recorder stops before the server it records from: SIGINT for parec, SIGTERM for
    // pulseaudio.
    stop(recorder_, SIGINT);
    stop(server_, SIGTERM);
    if (hadServer_)
        setenv("PULSE_SERVER", savedServer_.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

bool SoundServer::startRecording() {
    if (recorder_ > 0)
        return false;
    std::string file = folder_ + "/monitor.raw";
    // Raw mono signed 16-bit little-endian samples at recordingRate, so each sample takes two
    // bytes of the file.
    recorder_ = spawn({"parec", std::string("--device=") + sinkName + ".monitor", "--format=s16le",
                       "--rate=" + std::to_string(recordingRate), "--channels=1", "--raw",
                       "--latency-msec=20"},
                      file);
    if (recorder_ < 0)
        return false;
    // The null sink runs on, so its monitor hands out silence from the start.
    return waitUntil([&] {
        std::error_code error;
        auto size = fs::file_size(file, error);
        return !error && size > 0;
    });
}

std::vector<float> SoundServer::recording(std::size_t from) const {
    std::ifstream in(folder_ + "/monitor.raw", std::ios::binary);
    // `from` counts samples and is doubled into a byte offset: from = 48000 skips the first
    // second, 96000 bytes.
    in.seekg(std::streamoff(from * sizeof(std::int16_t)));
    std::vector<float> samples;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample)))
        samples.push_back(float(sample) / 32768.0f);
    return samples;
}

std::size_t SoundServer::recordedSamples() const {
    std::error_code error;
    auto bytes = fs::file_size(folder_ + "/monitor.raw", error);
    // An odd trailing byte from a write in progress is dropped by the integer division.
    return error ? 0 : std::size_t(bytes / sizeof(std::int16_t));
}

std::vector<float> SoundServer::stopRecording() {
    stop(recorder_, SIGINT);
    return recording();
}

double toneShare(const float* samples, std::size_t count, double sampleRate, double hertz) {
    // An empty block reports no tone instead of dividing by zero.
    if (count == 0)
        return 0;
    // Goertzel coefficient 2cos(2πf/fs): for 660 Hz at 48000 Hz it is 2cos(0.0864) ≈ 1.9925.
    double coefficient = 2 * std::cos(2 * M_PI * hertz / sampleRate);
    double previous = 0, beforePrevious = 0, energy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += double(samples[i]) * samples[i];
    }
    double power = previous * previous + beforePrevious * beforePrevious -
                   coefficient * previous * beforePrevious;
    // A pure sine of amplitude A: power (A N / 2)^2, energy A^2 N / 2.
    return energy > 0 ? power / (energy * double(count) / 2) : 0;
}

} // namespace lumora::testing
