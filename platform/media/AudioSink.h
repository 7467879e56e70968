#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace lumora::media {

// Where a player's sound goes: interleaved float samples in [-1, 1]. queue()
// is called from the player's decode thread, the rest from the main thread,
// so implementations must be thread-safe.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Prepares for this format; false when it cannot be played.
    virtual bool open(int sampleRate, int channelCount) = 0;
    virtual void queue(const float* interleaved, int frameCount) = 0;
    // Drops what is queued and not yet heard (a seek, a new item).
    virtual void clear() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void setVolume(float volume) = 0;
    // Seconds of sound queued and not yet heard.
    virtual double queuedDuration() const = 0;
};

// The sink used when there is no sound device: nothing is heard, but what is
// queued drains at its sample rate on the Clock, so queued durations fall as
// they would on a device. It counts what it was given.
class NullAudioSink final : public AudioSink {
public:
    bool open(int sampleRate, int channelCount) override;
    void queue(const float* interleaved, int frameCount) override;
    void clear() override;
    void pause() override;
    void resume() override;
    void setVolume(float volume) override { volume_ = volume; }
    double queuedDuration() const override;

    bool isPaused() const { return paused_; }
    float volume() const { return volume_; }
    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    int64_t framesReceived() const { return frames_; }

private:
    // Moves what has been heard by now out of the queue; under the lock.
    void drain() const;

    std::atomic<bool> paused_{true};
    std::atomic<float> volume_{1};
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channelCount_{0};
    std::atomic<int64_t> frames_{0};
    mutable std::mutex mutex_;
    mutable double queuedSeconds_ = 0;
    mutable double lastDrain_ = 0;
};

} // namespace lumora::media
