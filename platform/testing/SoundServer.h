#pragma once

#include "foundation/Error.h"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumora::testing {

// A private PulseAudio server for one test: a null sink is its only output,
// and the sink's monitor is recorded to a file, so what the process plays
// can be read back. It lives in a folder of its own; this process reaches
// it through PULSE_SERVER while the object lives. Stops with the object.
class SoundServer {
public:
    static constexpr int recordingRate = 48000;

    // An error when no server can start here (pulseaudio or parec missing,
    // or the server not answering).
    static foundation::Result<std::unique_ptr<SoundServer>> start(const std::string& folder);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Records the monitor, mono at recordingRate; true once sound flows.
    bool startRecording();
    // What has been recorded so far, from sample `from` on, in [-1, 1].
    std::vector<float> recording(std::size_t from = 0) const;
    std::size_t recordedSamples() const;
    // Ends the recording and returns all of it.
    std::vector<float> stopRecording();

private:
    explicit SoundServer(std::string folder) : folder_(std::move(folder)) {}

    std::string folder_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
    std::string savedServer_;
    bool hadServer_ = false;
};

// How strongly a block of samples holds a sine of `hertz`: near 1 for a
// pure tone of that frequency, near 0 for other sound or silence
// (Goertzel's power over the block's own).
double toneShare(const float* samples, std::size_t count, double sampleRate, double hertz);

} // namespace lumora::testing
