/*
 * Plays 32-bit float samples through SDL's queued audio. The constructor starts SDL's audio
 * subsystem, and open() then opens the default device at the requested rate and channel count and
 * starts it playing. queue() pushes samples to the device, scaled by the volume, and
 * queuedDuration() turns the bytes still queued into seconds. One mutex guards the device and its
 * format, so calls from different threads see the same device. makeDefault() falls back to a
 * NullAudioOutput when no device opens.
 */
#include "host/SdlAudioOutput.h"

#include "foundation/Log.h"
#include "host/NullAudioOutput.h"

#include <SDL.h>
#include <algorithm>
#include <vector>

namespace lumora::host {

SdlAudioOutput::SdlAudioOutput() {
    // Remembered so the destructor quits the subsystem only when this object started it.
    subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemStarted_)
        foundation::log(std::string("No sound: ") + SDL_GetError());
}

SdlAudioOutput::~SdlAudioOutput() {
    // The device is closed first, while the audio subsystem is still running.
    close();
    if (subsystemStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::open(int sampleRate, int channels) {
    close();
    // The upper limit of 8 also keeps the Uint8 cast below exact.
    if (!subsystemStarted_ || sampleRate <= 0 || channels <= 0 || channels > 8)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    // The buffer size is in sample frames; at 48000 Hz, 1024 frames are about 21 ms.
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    // With no allowed changes, SDL converts to the wanted spec itself, so the queue always takes
    // the requested format and queuedDuration can use it.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        foundation::log(std::string("Could not open the sound device: ") + SDL_GetError());
        return false;
    }
    std::lock_guard lock(mutex_);
    device_ = device;
    sampleRate_ = sampleRate;
    channels_ = channels;
    paused_ = false;
    // SDL opens devices paused, so the device is started here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::close() {
    std::lock_guard lock(mutex_);
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    sampleRate_ = 0;
    channels_ = 0;
}

bool SdlAudioOutput::isOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != 0;
}

void SdlAudioOutput::queue(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    if (device_ == 0 || samples.empty())
        return;
    double gain = volume();
    // At full gain the caller's samples are queued as they are, with no copy.
    if (gain >= 1) {
        SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
        return;
    }
    std::vector<float> scaled(samples.begin(), samples.end());
    for (float& s : scaled)
        s = static_cast<float>(s * gain);
    SDL_QueueAudio(device_, scaled.data(), static_cast<Uint32>(scaled.size() * sizeof(float)));
}

void SdlAudioOutput::clear() {
    std::lock_guard lock(mutex_);
    if (device_ != 0)
        SDL_ClearQueuedAudio(device_);
}

void SdlAudioOutput::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 1);
}

void SdlAudioOutput::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);
}

bool SdlAudioOutput::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

double SdlAudioOutput::queuedDuration() const {
    std::lock_guard lock(mutex_);
    if (device_ == 0 || sampleRate_ <= 0)
        return 0;
    // For example, 48000 Hz stereo gives 48000 × 2 × 4 = 384000 bytes a second, so 96000 queued
    // bytes are 0.25 s.
    double bytesPerSecond = static_cast<double>(sampleRate_) * channels_ * sizeof(float);
    return SDL_GetQueuedAudioSize(device_) / bytesPerSecond;
}

std::unique_ptr<AudioOutput> AudioOutput::makeDefault(int sampleRate, int channels) {
    auto sdl = std::make_unique<SdlAudioOutput>();
    if (sdl->open(sampleRate, channels))
        return sdl;
    // With no device, a null output still takes the format, so callers get a working output either
    // way.
    auto null = std::make_unique<NullAudioOutput>();
    null->open(sampleRate, channels);
    return null;
}

} // namespace lumora::host
