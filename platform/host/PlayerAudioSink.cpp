/*
 * Owns one AudioOutput made by the factory and rebuilt when the format changes. It remembers
 * volume and pause so each new output starts in the player's state. One mutex covers every call.
 */
#include "host/PlayerAudioSink.h"

#include <span>

namespace lumora::host {

PlayerAudioSink::PlayerAudioSink(OutputFactory factory) : factory_(std::move(factory)) {}

bool PlayerAudioSink::open(int sampleRate, int channelCount) {
    if (sampleRate <= 0 || channelCount <= 0)
        return false;
    std::lock_guard lock(mutex_);
    // With the same format on an open output, the output is kept, so its queued sound is not lost.
    if (output_ && output_->isOpen() && sampleRate == sampleRate_ && channelCount == channelCount_)
        return true;
    output_ = factory_(sampleRate, channelCount);
    if (!output_ || !output_->isOpen()) {
        // A failed open leaves no output, so queue and clear do nothing and queuedDuration is 0
        // until a later open succeeds.
        output_.reset();
        return false;
    }
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    output_->setVolume(volume_);
    if (paused_)
        output_->pause();
    else
        output_->resume();
    return true;
}

void PlayerAudioSink::queue(const float* interleaved, int frameCount) {
    if (!interleaved || frameCount <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (output_)
        output_->queue(std::span<const float>(interleaved, size_t(frameCount) * size_t(channelCount_)));
}

void PlayerAudioSink::clear() {
    std::lock_guard lock(mutex_);
    if (output_)
        output_->clear();
}

void PlayerAudioSink::pause() {
    std::lock_guard lock(mutex_);
    // The pause is remembered even with no output, for the next output that opens.
    paused_ = true;
    if (output_)
        output_->pause();
}

void PlayerAudioSink::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (output_)
        output_->resume();
}

void PlayerAudioSink::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
    if (output_)
        output_->setVolume(volume);
}

double PlayerAudioSink::queuedDuration() const {
    std::lock_guard lock(mutex_);
    return output_ ? output_->queuedDuration() : 0;
}

} // namespace lumora::host
