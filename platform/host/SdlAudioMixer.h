#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::host {

// The one sound device of the process, shared by every SdlAudioSink. Each
// sink is a voice with its own format, volume and pause; SDL converts every
// voice to the device's format and the audio callback mixes them. Some
// drivers open one device only (the dummy one, for instance), so sharing
// it is what lets several players sound at once everywhere.
class SdlAudioMixer {
public:
    using Voice = int;
    static constexpr Voice noVoice = 0;

    // The mixer while anyone holds it; the first one opens the device.
    static std::shared_ptr<SdlAudioMixer> shared();
    ~SdlAudioMixer();
    SdlAudioMixer(const SdlAudioMixer&) = delete;
    SdlAudioMixer& operator=(const SdlAudioMixer&) = delete;

    bool hasDevice() const { return device_ != 0; }
    // A voice for sound of this format, paused; noVoice when there is no
    // device or the format cannot be converted to the device's.
    Voice addVoice(int sampleRate, int channelCount);
    void removeVoice(Voice voice);

    void queue(Voice voice, const float* interleaved, int frameCount);
    // Drops what the voice has queued and not yet played.
    void clear(Voice voice);
    void setPaused(Voice voice, bool paused);
    void setVolume(Voice voice, float volume);
    // Seconds of the voice's sound still to play.
    double queuedDuration(Voice voice) const;

private:
    struct Channel;

    SdlAudioMixer();
    static void fill(void* mixer, std::uint8_t* stream, int length);
    void mixInto(float* out, int sampleCount);

    bool subsystemStarted_ = false;
    std::uint32_t device_ = 0;
    mutable std::mutex mutex_;
    std::map<Voice, std::unique_ptr<Channel>> channels_;
    Voice lastVoice_ = noVoice;
    std::vector<float> scratch_;
};

} // namespace lumora::host
