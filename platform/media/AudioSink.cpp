/*
 * NullAudioSink keeps a running estimate of the seconds queued instead of playing anything. Each
 * call that reads or changes the estimate first runs drain() under the mutex. drain() subtracts
 * the Clock time that passed since the last drain, unless the sink is paused.
 */
#include "media/AudioSink.h"

#include "foundation/Clock.h"

#include <algorithm>

namespace lumora::media {

bool NullAudioSink::open(int sampleRate, int channelCount) {
    // An invalid format is rejected before locking, leaving the previous format and queue in
    // place.
    if (sampleRate <= 0 || channelCount <= 0)
        return false;
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    queuedSeconds_ = 0;
    lastDrain_ = foundation::Clock::now();
    return true;
}

void NullAudioSink::drain() const {
    double now = foundation::Clock::now();
    // 2 s queued with 0.5 s passed leaves 1.5 s, never less than 0. Time spent paused is not
    // subtracted.
    if (!paused_)
        queuedSeconds_ = std::max(0.0, queuedSeconds_ - (now - lastDrain_));
    lastDrain_ = now;
}

void NullAudioSink::queue(const float*, int frameCount) {
    if (frameCount <= 0)
        return;
    // frames_ counts every positive frame count, even before open().
    frames_ += frameCount;
    std::lock_guard lock(mutex_);
    // Before a successful open() no duration is added.
    if (sampleRate_ <= 0)
        return;
    drain();
    queuedSeconds_ += double(frameCount) / sampleRate_;
}

void NullAudioSink::clear() {
    std::lock_guard lock(mutex_);
    drain();
    queuedSeconds_ = 0;
}

void NullAudioSink::pause() {
    std::lock_guard lock(mutex_);
    drain();
    paused_ = true;
}

void NullAudioSink::resume() {
    std::lock_guard lock(mutex_);
    drain();
    paused_ = false;
}

double NullAudioSink::queuedDuration() const {
    std::lock_guard lock(mutex_);
    drain();
    return queuedSeconds_;
}

} // namespace lumora::media
