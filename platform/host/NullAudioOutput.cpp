/*
 * Counts queued sound in seconds and lets Clock time wear it down. Each state change drains first,
 * so elapsed time is charged under the state that held while it passed.
 */
#include "host/NullAudioOutput.h"

#include "foundation/Clock.h"

#include <algorithm>

namespace lumora::host {

bool NullAudioOutput::open(int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0)
        return false;
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    channels_ = channels;
    // Opening starts with an empty queue and a fresh drain time.
    queuedSeconds_ = 0;
    paused_ = false;
    lastDrain_ = foundation::Clock::now();
    return true;
}

void NullAudioOutput::close() {
    std::lock_guard lock(mutex_);
    sampleRate_ = 0;
    channels_ = 0;
    queuedSeconds_ = 0;
}

bool NullAudioOutput::isOpen() const {
    std::lock_guard lock(mutex_);
    return sampleRate_ > 0;
}

void NullAudioOutput::drain() const {
    double now = foundation::Clock::now();
    // Paused time is skipped, but lastDrain_ still moves, so that time is never charged later; the
    // queue never drops below zero.
    if (!paused_)
        queuedSeconds_ = std::max(0.0, queuedSeconds_ - (now - lastDrain_));
    lastDrain_ = now;
}

void NullAudioOutput::queue(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    if (sampleRate_ <= 0)
        return;
    drain();
    // Only whole frames count: 4,800 stereo samples at 48,000 Hz are 2,400 frames, or 0.05 s.
    queuedSeconds_ +=
        static_cast<double>(samples.size() / static_cast<std::size_t>(channels_)) / sampleRate_;
}

void NullAudioOutput::clear() {
    std::lock_guard lock(mutex_);
    drain();
    queuedSeconds_ = 0;
}

void NullAudioOutput::pause() {
    std::lock_guard lock(mutex_);
    drain();
    paused_ = true;
}

void NullAudioOutput::resume() {
    std::lock_guard lock(mutex_);
    drain();
    paused_ = false;
}

bool NullAudioOutput::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

double NullAudioOutput::queuedDuration() const {
    std::lock_guard lock(mutex_);
    drain();
    return queuedSeconds_;
}

} // namespace lumora::host
