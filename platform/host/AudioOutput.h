#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>

namespace lumora::host {

// Where the player's sound goes: interleaved float samples queued for a
// device that plays them in order. A null output keeps time without a
// device, so playback paces itself the same with no sound card.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens for that format; false when it cannot.
    virtual bool open(int sampleRate, int channels) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Interleaved samples, -1...1, at the opened format.
    virtual void queue(std::span<const float> samples) = 0;
    // Drops what is queued and not yet played.
    virtual void clear() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;
    // 0 (silent) ... 1 (as queued); clamped. Outputs scale what they play.
    void setVolume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }
    double volume() const { return volume_; }
    // Seconds of sound queued and not yet played.
    virtual double queuedDuration() const = 0;

    // The SDL output when a device opens for the format, else the null one.
    static std::unique_ptr<AudioOutput> makeDefault(int sampleRate, int channels);

private:
    std::atomic<double> volume_{1};
};

} // namespace lumora::host
