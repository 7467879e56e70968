// lumora-fuzz-seeds FOLDER: writes the seed corpus of the media fuzz target,
// the same kinds of tiny files the tests make: pictures with and without
// sound, irregular times, a turned picture, two video tracks, sound alone,
// AC-3 sound as cameras write it, a transport stream whose clock starts late.

#include "foundation/Url.h"
#include "gfx/AffineTransform.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

struct Seed {
    std::string name;
    std::function<bool(const foundation::Url&)> write;
};

std::function<bool(const foundation::Url&)> video(fx::VideoFixture fixture) {
    fixture.width = 64;
    fixture.height = 36;
    fixture.bitRate = 60000;
    return [fixture](const foundation::Url& url) { return !fx::writeVideo(url, fixture); };
}

fx::VideoFixture frames(std::vector<media::Time> times) {
    fx::VideoFixture fixture;
    fixture.frameTimes = std::move(times);
    return fixture;
}

// A clip the ffmpeg tool makes, for codecs and containers ours does not.
std::function<bool(const foundation::Url&)> toolClip(fx::ToolClip clip) {
    return [clip](const foundation::Url& url) { return fx::writeToolClip(url, clip); };
}

std::vector<Seed> seeds() {
    auto plain = frames(fx::regularTimes(6, 1, 24));
    auto withTone = plain;
    withTone.withTone = true;
    withTone.fileType = media::FileType::Mpeg4;
    auto irregular = frames({media::Time::make(0, 600), media::Time::make(60, 600),
                             media::Time::make(180, 600), media::Time::make(190, 600)});
    auto late = frames(fx::regularTimes(4, 1, 24, 12));
    auto turned = plain;
    turned.transform = gfx::AffineTransform{0, 1, -1, 0, 36, 0};
    auto twoTracks = plain;
    twoTracks.extraVideoTrackFirst = true;
    auto keyFrames = frames(fx::regularTimes(10, 1, 24));
    keyFrames.keyFrameInterval = 3;
    fx::ToolClip ac3;
    ac3.audioCodec = "ac3";
    ac3.seconds = 0.5;
    // A camcorder's transport stream: its clock starts at 21.4 s.
    fx::ToolClip lateClock;
    lateClock.audioCodec = "ac3";
    lateClock.container = "mpegts";
    lateClock.seconds = 1;
    lateClock.startSeconds = 21.4;
    return {
        {"plain.mov", video(plain)},
        {"tone.mp4", video(withTone)},
        {"irregular.mov", video(irregular)},
        {"late-start.mov", video(late)},
        {"turned.mov", video(turned)},
        {"two-tracks.mov", video(twoTracks)},
        {"key-frames.mov", video(keyFrames)},
        {"ac3.mp4", toolClip(ac3)},
        {"late-clock.ts", toolClip(lateClock)},
        {"tone.m4a",
         [](const foundation::Url& url) {
             return fx::writeM4a(url, 8000, fx::makeTone(2, 8000, 0.25, 440.0, 0.5));
         }},
        {"tone.wav",
         [](const foundation::Url& url) {
             return fx::writeWav(url, 8000, fx::makeTone(1, 8000, 0.1, 440.0, 0.5));
         }},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-fuzz-seeds FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    int failed = 0;
    for (const auto& seed : seeds()) {
        auto path = std::filesystem::absolute(std::filesystem::path(argv[1]) / seed.name);
        if (!seed.write(foundation::Url::fileUrl(path.string()))) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
