#pragma once

#include "media/AudioSink.h"

#include <cstdint>
#include <mutex>

namespace lumora::host {

// A player's sound on the machine's sound device, through SDL's audio queue
// in 32-bit float samples. When no device opens for a format, a null sink
// keeps time instead, so playback paces itself the same without a sound
// card. The device is reopened whenever the format changes; volume and pause
// carry over.
class SdlAudioSink final : public media::AudioSink {
public:
    SdlAudioSink();
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    bool open(int sampleRate, int channelCount) override;
    void queue(const float* interleaved, int frameCount) override;
    void clear() override;
    void pause() override;
    void resume() override;
    // 0 (silent) ... 1 (as queued); clamped.
    void setVolume(float volume) override;
    double queuedDuration() const override;

    bool isPaused() const;
    float volume() const;
    // False while the null sink keeps time in the device's place.
    bool hasDevice() const;

private:
    enum class Output { None, Device, Null };

    bool openDevice(int sampleRate, int channelCount);
    void closeDevice();
    void queueOnDevice(const float* interleaved, int frameCount);

    mutable std::mutex mutex_;
    bool subsystemStarted_ = false;
    Output output_ = Output::None;
    std::uint32_t device_ = 0;
    int sampleRate_ = 0;
    int channelCount_ = 0;
    float volume_ = 1;
    bool paused_ = false;
    media::NullAudioSink null_;
};

} // namespace lumora::host
