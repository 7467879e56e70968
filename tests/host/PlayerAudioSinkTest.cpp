/*
 * Checks that the player sink calls its factory for a new output only when the rate or channel
 * count changes. Volume and pause set before any output exists must carry over to each new output,
 * and queued frames are reported as a duration. A factory that yields no output makes every open
 * fail and drops queued samples.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Clock.h"
#include "host/NullAudioOutput.h"
#include "host/PlayerAudioSink.h"

using namespace lumora;

namespace {

// One entry per factory call, so its size counts how many outputs were made.
struct Opened {
    int sampleRate;
    int channels;
};

} // namespace

TEST(PlayerAudioSink, ReopensOnlyWhenTheFormatChangesAndKeepsVolumeAndPause) {
    foundation::Clock::useManual();
    std::vector<Opened> opened;
    host::NullAudioOutput* last = nullptr;
    host::PlayerAudioSink sink([&](int rate, int channels) {
        opened.push_back({rate, channels});
        auto output = std::make_unique<host::NullAudioOutput>();
        output->open(rate, channels);
        last = output.get();
        return output;
    });
    sink.setVolume(0.25f);
    sink.pause();
    ASSERT_TRUE(sink.open(48000, 2));
    ASSERT_TRUE(sink.open(48000, 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_DOUBLE_EQ(last->volume(), 0.25);
    EXPECT_TRUE(last->isPaused());

    // 48000 frames of 2 interleaved floats are one second at 48 kHz, so the sink reports 1.0.
    std::vector<float> second(48000 * 2, 0.5f);
    sink.queue(second.data(), 48000);
    EXPECT_NEAR(sink.queuedDuration(), 1.0, 1e-6);
    sink.clear();
    EXPECT_EQ(sink.queuedDuration(), 0);

    ASSERT_TRUE(sink.open(44100, 1));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(last->isPaused());
    foundation::Clock::useReal();
}

TEST(PlayerAudioSink, RefusesFormatsNoOutputTakes) {
    host::PlayerAudioSink sink([](int, int) { return std::unique_ptr<host::AudioOutput>(); });
    EXPECT_FALSE(sink.open(48000, 2));
    EXPECT_FALSE(sink.open(0, 2));
    float sample = 0;
    sink.queue(&sample, 1); // nothing to play into: dropped, no crash
    EXPECT_EQ(sink.queuedDuration(), 0);
}
