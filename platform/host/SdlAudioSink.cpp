/*
 * Sends a player's sound either to a voice of the shared mixer or to a null sink, with output_
 * recording which one is in use (or none before open). Every call takes the sink's mutex, then
 * passes the call on to whichever output is current. Volume and pause are kept in the sink's own
 * fields, so open() can apply them to each new voice or to the null sink.
 */
#include "host/SdlAudioSink.h"

#include <algorithm>

namespace lumora::host {

// Taking a share of the mixer here means the first sink opens the device, and the device stays
// open while any sink lives.
SdlAudioSink::SdlAudioSink() : mixer_(SdlAudioMixer::shared()) {}

SdlAudioSink::~SdlAudioSink() {
    std::lock_guard lock(mutex_);
    closeVoice();
}

bool SdlAudioSink::open(int sampleRate, int channelCount) {
    if (sampleRate <= 0 || channelCount <= 0)
        return false;
    std::lock_guard lock(mutex_);
    // Reopening with the same format keeps the current voice and the sound already queued on it.
    if (output_ != Output::None && sampleRate == sampleRate_ && channelCount == channelCount_)
        return true;
    // A new format needs a new voice, so the old voice and its queued sound are dropped.
    closeVoice();
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    voice_ = mixer_->addVoice(sampleRate, channelCount);
    if (voice_ != SdlAudioMixer::noVoice) {
        mixer_->setVolume(voice_, volume_);
        // The remembered volume and pause are applied to the new voice.
        mixer_->setPaused(voice_, paused_);
        output_ = Output::Device;
        return true;
    }
    // There is no voice, either because there is no device or because the format can't be
    // converted, so the null sink keeps time instead.
    output_ = Output::Null;
    null_.setVolume(volume_);
    if (paused_)
        null_.pause();
    else
        null_.resume();
    return null_.open(sampleRate, channelCount);
}

// The caller must hold mutex_; open() and the destructor both do.
void SdlAudioSink::closeVoice() {
    if (voice_ != SdlAudioMixer::noVoice)
        mixer_->removeVoice(voice_);
    voice_ = SdlAudioMixer::noVoice;
    null_.clear();
    output_ = Output::None;
}

void SdlAudioSink::queue(const float* interleaved, int frameCount) {
    if (!interleaved || frameCount <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (output_ == Output::Device)
        mixer_->queue(voice_, interleaved, frameCount);
    else if (output_ == Output::Null)
        null_.queue(interleaved, frameCount);
}

void SdlAudioSink::clear() {
    std::lock_guard lock(mutex_);
    if (output_ == Output::Device)
        mixer_->clear(voice_);
    else if (output_ == Output::Null)
        null_.clear();
}

void SdlAudioSink::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    if (output_ == Output::Device)
        mixer_->setPaused(voice_, true);
    // The null sink follows the pause in every mode, so it matches if a later open() falls back to
    // it.
    null_.pause();
}

void SdlAudioSink::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (output_ == Output::Device)
        mixer_->setPaused(voice_, false);
    null_.resume();
}

void SdlAudioSink::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    // The volume is clamped, so 1.5 becomes 1 and -0.2 becomes 0.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (output_ == Output::Device)
        mixer_->setVolume(voice_, volume_);
    null_.setVolume(volume_);
}

double SdlAudioSink::queuedDuration() const {
    std::lock_guard lock(mutex_);
    if (output_ == Output::Null)
        return null_.queuedDuration();
    // Before any successful open(), nothing is queued.
    if (output_ != Output::Device)
        return 0;
    return mixer_->queuedDuration(voice_);
}

bool SdlAudioSink::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

float SdlAudioSink::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

bool SdlAudioSink::hasDevice() const {
    std::lock_guard lock(mutex_);
    return output_ == Output::Device;
}

} // namespace lumora::host
