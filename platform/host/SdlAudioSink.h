#pragma once

#include "host/SdlAudioMixer.h"
#include "media/AudioSink.h"

#include <memory>
#include <mutex>

namespace lumora::host {

// A player's sound on the machine's sound device: a voice of the process's
// SdlAudioMixer, so any number of players sound at once. When no device
// opens or the format cannot be played there, a null sink keeps time
// instead, so playback paces itself the same without a sound card. A new
// format takes a new voice; volume and pause carry over.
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

    void closeVoice();

    mutable std::mutex mutex_;
    std::shared_ptr<SdlAudioMixer> mixer_;
    SdlAudioMixer::Voice voice_ = SdlAudioMixer::noVoice;
    Output output_ = Output::None;
    int sampleRate_ = 0;
    int channelCount_ = 0;
    float volume_ = 1;
    bool paused_ = false;
    media::NullAudioSink null_;
};

} // namespace lumora::host
