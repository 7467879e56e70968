#pragma once

#include "host/AudioOutput.h"

#include <mutex>

namespace lumora::host {

// Plays nothing but drains its queue at the sample rate on the Clock, so
// queued durations fall as they would on a device.
class NullAudioOutput : public AudioOutput {
public:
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
    // Moves the played part out of the queue up to now.
    void drain() const;

    mutable std::mutex mutex_;
    int sampleRate_ = 0;
    int channels_ = 0;
    bool paused_ = false;
    mutable double queuedSeconds_ = 0;
    mutable double lastDrain_ = 0;
};

} // namespace lumora::host
