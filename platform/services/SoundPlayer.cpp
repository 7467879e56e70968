/*
 * Wraps a media player for one sound file and feeds its audio into a sink made by a process-wide
 * factory kept in a mutex-guarded static. Each player asks for its sink once, when it is built, so
 * a factory set later only reaches players made afterwards.
 */
#include "services/SoundPlayer.h"

#include "media/AudioSink.h"
#include "media/Player.h"

#include <mutex>

namespace lumora::services {

namespace {

std::mutex factoryMutex;

SoundPlayer::SinkFactory& sinkFactory() {
    static SoundPlayer::SinkFactory factory;
    return factory;
}

} // namespace

void SoundPlayer::setSinkFactory(SinkFactory factory) {
    std::lock_guard lock(factoryMutex);
    sinkFactory() = std::move(factory);
}

std::shared_ptr<media::AudioSink> SoundPlayer::makeSink() {
    SinkFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        // The factory is copied under the lock and called outside it, so a slow or reentrant
        // factory never holds the mutex.
        factory = sinkFactory();
    }
    std::shared_ptr<media::AudioSink> sink = factory ? factory() : nullptr;
    // A missing factory and a factory returning null both end in a null sink, so the player always
    // gets one.
    return sink ? sink : std::make_shared<media::NullAudioSink>();
}

SoundPlayer::SoundPlayer(const foundation::Url& url)
    : url_(url), player_(media::Player::make(url)) {
    player_->setAudioSink(makeSink());
}

void SoundPlayer::play() {
    player_->play();
}

void SoundPlayer::pause() {
    player_->pause();
}

bool SoundPlayer::isPlaying() const {
    // Any nonzero rate counts as playing, negative rates included.
    return player_->rate() != 0;
}

float SoundPlayer::volume() const {
    return player_->volume();
}

void SoundPlayer::setVolume(float volume) {
    player_->setVolume(volume);
}

media::Time SoundPlayer::currentTime() const {
    return player_->currentTime();
}

} // namespace lumora::services
