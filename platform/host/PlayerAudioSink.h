#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "host/AudioOutput.h"
#include "media/AudioSink.h"

namespace lumora::host {

// Hands a player's sound to the machine's audio output: the SDL device when
// one opens for the player's format, otherwise the null output that keeps
// time without a device. The output is reopened whenever the format changes.
class PlayerAudioSink final : public media::AudioSink {
public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(int sampleRate, int channels)>;

    explicit PlayerAudioSink(OutputFactory factory = AudioOutput::makeDefault);

    bool open(int sampleRate, int channelCount) override;
    void queue(const float* interleaved, int frameCount) override;
    void clear() override;
    void pause() override;
    void resume() override;
    void setVolume(float volume) override;
    double queuedDuration() const override;

private:
    OutputFactory factory_;
    mutable std::mutex mutex_;
    std::unique_ptr<AudioOutput> output_;
    int sampleRate_ = 0;
    int channelCount_ = 0;
    float volume_ = 1;
    bool paused_ = false;
};

} // namespace lumora::host
