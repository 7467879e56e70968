#include "host/SdlAudioSink.h"

#include "foundation/Log.h"

#include <SDL.h>
#include <algorithm>
#include <vector>

namespace lumora::host {

namespace {
constexpr int maxDeviceChannels = 8;
constexpr Uint16 deviceBufferFrames = 1024;
} // namespace

SdlAudioSink::SdlAudioSink() {
    subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemStarted_)
        foundation::log(std::string("No sound: ") + SDL_GetError());
}

SdlAudioSink::~SdlAudioSink() {
    {
        std::lock_guard lock(mutex_);
        closeDevice();
    }
    if (subsystemStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioSink::open(int sampleRate, int channelCount) {
    if (sampleRate <= 0 || channelCount <= 0)
        return false;
    std::lock_guard lock(mutex_);
    if (output_ != Output::None && sampleRate == sampleRate_ && channelCount == channelCount_)
        return true;
    closeDevice();
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    if (openDevice(sampleRate, channelCount)) {
        output_ = Output::Device;
        return true;
    }
    output_ = Output::Null;
    null_.setVolume(volume_);
    if (paused_)
        null_.pause();
    else
        null_.resume();
    return null_.open(sampleRate, channelCount);
}

bool SdlAudioSink::openDevice(int sampleRate, int channelCount) {
    if (!subsystemStarted_ || channelCount > maxDeviceChannels)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channelCount);
    wanted.samples = deviceBufferFrames;
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        foundation::log(std::string("Could not open the sound device: ") + SDL_GetError());
        return false;
    }
    device_ = device;
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
    return true;
}

void SdlAudioSink::closeDevice() {
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    null_.clear();
    output_ = Output::None;
}

void SdlAudioSink::queue(const float* interleaved, int frameCount) {
    if (!interleaved || frameCount <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (output_ == Output::Device)
        queueOnDevice(interleaved, frameCount);
    else if (output_ == Output::Null)
        null_.queue(interleaved, frameCount);
}

void SdlAudioSink::queueOnDevice(const float* interleaved, int frameCount) {
    std::size_t count = std::size_t(frameCount) * std::size_t(channelCount_);
    if (volume_ >= 1) {
        SDL_QueueAudio(device_, interleaved, static_cast<Uint32>(count * sizeof(float)));
        return;
    }
    std::vector<float> scaled(interleaved, interleaved + count);
    for (float& sample : scaled)
        sample *= volume_;
    SDL_QueueAudio(device_, scaled.data(), static_cast<Uint32>(count * sizeof(float)));
}

void SdlAudioSink::clear() {
    std::lock_guard lock(mutex_);
    if (output_ == Output::Device)
        SDL_ClearQueuedAudio(device_);
    else if (output_ == Output::Null)
        null_.clear();
}

void SdlAudioSink::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    if (output_ == Output::Device)
        SDL_PauseAudioDevice(device_, 1);
    null_.pause();
}

void SdlAudioSink::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (output_ == Output::Device)
        SDL_PauseAudioDevice(device_, 0);
    null_.resume();
}

void SdlAudioSink::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    null_.setVolume(volume_);
}

double SdlAudioSink::queuedDuration() const {
    std::lock_guard lock(mutex_);
    if (output_ == Output::Null)
        return null_.queuedDuration();
    if (output_ != Output::Device)
        return 0;
    double bytesPerSecond = double(sampleRate_) * channelCount_ * sizeof(float);
    return SDL_GetQueuedAudioSize(device_) / bytesPerSecond;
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
