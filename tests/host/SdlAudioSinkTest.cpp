#include "host/SdlAudioSink.h"

#include "foundation/Clock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace lumora;

namespace {

// More channels than a sound device takes, so the null sink keeps time.
constexpr int noDeviceChannels = 9;

std::vector<float> seconds(double length, int rate, int channels) {
    return std::vector<float>(std::size_t(length * rate) * std::size_t(channels), 0.5f);
}

} // namespace

TEST(SdlAudioSink, ReopensOnlyWhenTheFormatChangesAndKeepsVolumeAndPause) {
    foundation::Clock::useManual();
    host::SdlAudioSink sink;
    sink.setVolume(0.25f);
    sink.pause();
    ASSERT_TRUE(sink.open(48000, 2));
    EXPECT_FLOAT_EQ(sink.volume(), 0.25f);
    EXPECT_TRUE(sink.isPaused());

    auto second = seconds(1, 48000, 2);
    sink.queue(second.data(), 48000);
    EXPECT_NEAR(sink.queuedDuration(), 1.0, 1e-6);
    // The same format again keeps the device and what it holds.
    ASSERT_TRUE(sink.open(48000, 2));
    EXPECT_NEAR(sink.queuedDuration(), 1.0, 1e-6);
    sink.clear();
    EXPECT_EQ(sink.queuedDuration(), 0);

    sink.queue(second.data(), 48000);
    // A new format opens a new device: nothing of the old one is left.
    ASSERT_TRUE(sink.open(44100, 1));
    EXPECT_EQ(sink.queuedDuration(), 0);
    EXPECT_TRUE(sink.isPaused());
    foundation::Clock::useReal();
}

TEST(SdlAudioSink, KeepsTimeWithoutADeviceWhenNoneOpens) {
    auto& clock = foundation::Clock::useManual();
    host::SdlAudioSink sink;
    ASSERT_TRUE(sink.open(48000, noDeviceChannels));
    EXPECT_FALSE(sink.hasDevice());
    auto second = seconds(1, 48000, noDeviceChannels);
    sink.queue(second.data(), 48000);
    EXPECT_DOUBLE_EQ(sink.queuedDuration(), 1.0);
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(sink.queuedDuration(), 0.75);
    sink.pause();
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(sink.queuedDuration(), 0.75);
    sink.resume();
    clock.advance(2);
    EXPECT_DOUBLE_EQ(sink.queuedDuration(), 0);
    foundation::Clock::useReal();
}

// Drivers that open one device only (the tests' dummy one among them) still
// give every player its sound: the sinks share the process's device.
TEST(SdlAudioSink, SeveralSinksAtOnceEachPlayOnTheDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    foundation::Clock::useManual();
    std::vector<std::unique_ptr<host::SdlAudioSink>> sinks;
    for (int rate : {48000, 44100, 22050}) {
        sinks.push_back(std::make_unique<host::SdlAudioSink>());
        sinks.back()->pause();
        ASSERT_TRUE(sinks.back()->open(rate, 2));
    }
    for (const auto& sink : sinks)
        EXPECT_TRUE(sink->hasDevice());
    auto second = seconds(1, 48000, 2);
    sinks[0]->queue(second.data(), 48000);
    EXPECT_NEAR(sinks[0]->queuedDuration(), 1.0, 1e-6);
    // Each voice keeps its own queue; the resampler holds a few
    // milliseconds back until more follows.
    EXPECT_EQ(sinks[1]->queuedDuration(), 0);
    sinks[1]->queue(second.data(), 44100);
    EXPECT_NEAR(sinks[1]->queuedDuration(), 1.0, 0.02);
    sinks[0]->clear();
    EXPECT_EQ(sinks[0]->queuedDuration(), 0);
    EXPECT_NEAR(sinks[1]->queuedDuration(), 1.0, 0.02);
    foundation::Clock::useReal();
}

TEST(SdlAudioSink, RefusesFormatsNothingCanPlay) {
    host::SdlAudioSink sink;
    EXPECT_FALSE(sink.open(0, 2));
    EXPECT_FALSE(sink.open(48000, 0));
    float sample = 0;
    sink.queue(&sample, 1); // nothing to play into: dropped, no crash
    EXPECT_EQ(sink.queuedDuration(), 0);
}

TEST(SdlAudioSink, ClampsTheVolume) {
    host::SdlAudioSink sink;
    sink.setVolume(3);
    EXPECT_FLOAT_EQ(sink.volume(), 1);
    sink.setVolume(-1);
    EXPECT_FLOAT_EQ(sink.volume(), 0);
}
