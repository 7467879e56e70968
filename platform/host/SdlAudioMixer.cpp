/*
 * Mixes any number of voices into one SDL device opened at 48 kHz stereo float. Each voice owns an
 * SDL audio stream that converts from its own rate and channel count to the device format. SDL's
 * callback pulls converted samples from each unpaused voice, scales them by volume, sums them and
 * clamps the result. All voice state sits in a map behind one mutex that the callback thread and
 * the callers share.
 */
#include "host/SdlAudioMixer.h"

#include "foundation/Log.h"

#include <SDL.h>
#include <algorithm>

namespace lumora::host {

namespace {
constexpr int deviceRate = 48000;
constexpr int deviceChannels = 2;
constexpr Uint16 deviceBufferFrames = 1024;
// The most SDL converts from.
constexpr int maxChannels = 8;
// 48,000 × 2 × 4 gives 384,000 bytes per second of device-format sound.
constexpr double deviceBytesPerSecond = double(deviceRate) * deviceChannels * sizeof(float);

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
} // namespace

struct SdlAudioMixer::Channel {
    std::unique_ptr<SDL_AudioStream, StreamDeleter> stream;
    int channelCount = 0;
    float volume = 1;
    // A new voice starts paused, so nothing plays until setPaused(voice, false).
    bool paused = true;
};

// The weak pointer keeps at most one mixer alive at a time. When the last holder lets go, the next
// call builds a new mixer and opens the device again.
std::shared_ptr<SdlAudioMixer> SdlAudioMixer::shared() {
    static std::mutex sharedMutex;
    static std::weak_ptr<SdlAudioMixer> current;
    std::lock_guard lock(sharedMutex);
    if (auto mixer = current.lock())
        return mixer;
    std::shared_ptr<SdlAudioMixer> mixer(new SdlAudioMixer());
    current = mixer;
    return mixer;
}

SdlAudioMixer::SdlAudioMixer() {
    subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemStarted_) {
        foundation::log(std::string("No sound: ") + SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = deviceRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = deviceChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = &SdlAudioMixer::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so
    // the callback always mixes this one format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        foundation::log(std::string("Could not open the sound device: ") + SDL_GetError());
        return;
    }
    // Unpausing starts the callback; from here on, fill can run on SDL's audio thread.
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioMixer::~SdlAudioMixer() {
    // Closing waits for the callback, which takes the lock: not under it.
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    // The device is already closed here, so no callback can read the channels while they are
    // freed.
    channels_.clear();
    if (subsystemStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlAudioMixer::Voice SdlAudioMixer::addVoice(int sampleRate, int channelCount) {
    if (device_ == 0 || sampleRate <= 0 || channelCount <= 0 || channelCount > maxChannels)
        return noVoice;
    // The stream is made before the lock is taken, which keeps the audio callback from waiting on
    // it.
    std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(
        SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channelCount), sampleRate, AUDIO_F32SYS,
                           deviceChannels, deviceRate));
    if (!stream)
        return noVoice;
    auto channel = std::make_unique<Channel>();
    channel->stream = std::move(stream);
    channel->channelCount = channelCount;
    std::lock_guard lock(mutex_);
    // Ids come from a counter that only grows, so a removed voice's id is not handed to a new one.
    Voice voice = ++lastVoice_;
    channels_.emplace(voice, std::move(channel));
    return voice;
}

void SdlAudioMixer::removeVoice(Voice voice) {
    std::lock_guard lock(mutex_);
    channels_.erase(voice);
}

void SdlAudioMixer::queue(Voice voice, const float* interleaved, int frameCount) {
    if (!interleaved || frameCount <= 0)
        return;
    std::lock_guard lock(mutex_);
    auto found = channels_.find(voice);
    if (found == channels_.end())
        return;
    Channel& channel = *found->second;
    int bytes = frameCount * channel.channelCount * int(sizeof(float));
    // The stream converts the data as it takes it; on failure the block is logged and dropped.
    if (SDL_AudioStreamPut(channel.stream.get(), interleaved, bytes) != 0)
        foundation::log(std::string("Sound dropped: ") + SDL_GetError());
}

void SdlAudioMixer::clear(Voice voice) {
    std::lock_guard lock(mutex_);
    if (auto found = channels_.find(voice); found != channels_.end())
        SDL_AudioStreamClear(found->second->stream.get());
}

void SdlAudioMixer::setPaused(Voice voice, bool paused) {
    std::lock_guard lock(mutex_);
    if (auto found = channels_.find(voice); found != channels_.end())
        found->second->paused = paused;
}

void SdlAudioMixer::setVolume(Voice voice, float volume) {
    std::lock_guard lock(mutex_);
    if (auto found = channels_.find(voice); found != channels_.end())
        found->second->volume = std::clamp(volume, 0.0f, 1.0f);
}

double SdlAudioMixer::queuedDuration(Voice voice) const {
    std::lock_guard lock(mutex_);
    auto found = channels_.find(voice);
    if (found == channels_.end())
        return 0;
    // The stream holds converted device-format bytes, so 38,400 available bytes are 0.1 s.
    return SDL_AudioStreamAvailable(found->second->stream.get()) / deviceBytesPerSecond;
}

void SdlAudioMixer::fill(void* mixer, std::uint8_t* stream, int length) {
    auto* out = reinterpret_cast<float*>(stream);
    int samples = length / int(sizeof(float));
    // SDL's buffer is cleared first, so voices are added onto silence and a device with no voices
    // plays silence.
    std::fill(out, out + samples, 0.0f);
    static_cast<SdlAudioMixer*>(mixer)->mixInto(out, samples);
}

void SdlAudioMixer::mixInto(float* out, int sampleCount) {
    std::lock_guard lock(mutex_);
    // Sized to the callback's request; once it is large enough, it is reused without allocating.
    scratch_.resize(std::size_t(sampleCount));
    for (auto& [voice, channel] : channels_) {
        if (channel->paused)
            continue;
        int got = SDL_AudioStreamGet(channel->stream.get(), scratch_.data(),
                                     sampleCount * int(sizeof(float)));
        // An error result of -1 counts as zero. A voice with less ready than was asked adds only
        // what it has, and the rest of the buffer gets nothing from it.
        int count = std::max(got, 0) / int(sizeof(float));
        for (int i = 0; i < count; ++i)
            out[i] += scratch_[std::size_t(i)] * channel->volume;
    }
    // Voices are summed, so two at 0.8 reach 1.6; the clamp keeps every sample within -1…1.
    for (int i = 0; i < sampleCount; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace lumora::host
