/*
 * Declares an AudioOutput that queues float samples on an SDL device, with every member guarded by
 * one mutex.
 */
#pragma once

#include "host/AudioOutput.h"

#include <cstdint>
#include <mutex>

namespace lumora::host {

// A sound device through SDL's audio queue, 32-bit float samples.
class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    bool open(int sampleRate, int channels) override;
    void close() override;
    bool isOpen() const override;
    void queue(std::span<const float> samples) override;
    void clear() override;
    void pause() override;
    void resume() override;
    bool isPaused() const override;
    double queuedDuration() const override;

private:
    mutable std::mutex mutex_;
    bool subsystemStarted_ = false;
    // The SDL device ID, or 0 while closed.
    std::uint32_t device_ = 0;
    // The format the device was opened with, or 0 while closed; it is used to turn queued bytes
    // into seconds.
    int sampleRate_ = 0;
    int channels_ = 0;
    bool paused_ = false;
};

} // namespace lumora::host
