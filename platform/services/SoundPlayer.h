#pragma once

#include "foundation/Url.h"
#include "media/Time.h"

#include <functional>
#include <memory>

namespace lumora::media {
class AudioSink;
class Player;
} // namespace lumora::media

namespace lumora::services {

// Plays a sound file through the machine's audio output. The output is
// whatever the window host installed as the sink factory; without one the
// sound is dropped and only the time runs. Main thread only.
class SoundPlayer {
public:
    using SinkFactory = std::function<std::shared_ptr<media::AudioSink>()>;

    // Set once at start-up by whoever owns the audio device.
    static void setSinkFactory(SinkFactory factory);
    // A fresh sink from the factory, or a null sink.
    static std::shared_ptr<media::AudioSink> makeSink();

    explicit SoundPlayer(const foundation::Url& url);

    void play();
    void pause();
    bool isPlaying() const;
    float volume() const;
    void setVolume(float volume);
    media::Time currentTime() const;

    const foundation::Url& url() const { return url_; }
    const std::shared_ptr<media::Player>& player() const { return player_; }

private:
    foundation::Url url_;
    std::shared_ptr<media::Player> player_;
};

} // namespace lumora::services
