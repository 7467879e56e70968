/*
 * Checks AudioFile from both sides. It reads a WAV into a PcmBuffer as one float array per
 * channel, with a zero-frame read at the end. It checks that AAC files written by the m4a fixture
 * decode with their rate, channel count and length, and that a second write replaces the first
 * file. It also checks that unsupported write settings and broken, empty, non-media or absent
 * inputs give an error with a description.
 */
#include "media/AudioFile.h"

#include "media/PcmBuffer.h"
#include "testing/AudioFixtures.h"
#include "testing/TestSandbox.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;
using fx::TestSandbox;

TEST(AudioFile, ReadsFloatSamplesOneArrayPerChannelInOneRead) {
    TestSandbox folder;
    auto url = folder.url("ramp.wav");
    // Two channels of four frames whose values differ, 1 to 4 and 5 to 8, so a swapped channel or
    // a shifted frame shows up as a wrong value.
    ASSERT_TRUE(fx::writeWav(url, 44100, {{1, 2, 3, 4}, {5, 6, 7, 8}}));

    auto file = AudioFile::openForReading(url);
    ASSERT_TRUE(file) << file.error().description();
    EXPECT_EQ(file.value()->processingFormat(), (AudioFormat{44100, 2}));
    EXPECT_EQ(file.value()->length(), 4);

    // The capacity equals the file's length, so a single read can take all of it.
    auto buffer = PcmBuffer::make(file.value()->processingFormat(), 4);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(file.value()->read(*buffer));
    ASSERT_EQ(buffer->frameLength(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(buffer->floatChannelData(0)[k], float(1 + k));
        EXPECT_EQ(buffer->floatChannelData(1)[k], float(5 + k));
    }
    // At the end of the file a read still succeeds, but delivers zero frames: the end is not an
    // error.
    EXPECT_TRUE(file.value()->read(*buffer));
    EXPECT_EQ(buffer->frameLength(), 0u);
}

TEST(AudioFile, WritesAacThatReadsBackWithItsRateChannelsAndLength) {
    struct Case {
        int channels;
        int rate;
    };
    for (Case c : {Case{1, 48000}, Case{2, 44100}}) {
        TestSandbox folder;
        auto url = folder.url("tone.m4a");
        ASSERT_TRUE(fx::writeM4a(url, c.rate, fx::makeTone(c.channels, c.rate, 0.5, 440)));
        auto decoded = fx::decodeAudio(url);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->sampleRate, c.rate);
        EXPECT_EQ(decoded->channels.size(), size_t(c.channels));
        // A 0.5 second tone has rate / 2 frames, for example 24000 at 48000 Hz, so the codec's
        // priming and padding must not change the length.
        EXPECT_EQ(decoded->frameCount(), size_t(c.rate / 2));
        // The tone survives the codec: level close to a 0.5 sine's.
        auto levels = fx::windowLevels(decoded->channels[0], c.rate / 10);
        for (size_t w = 1; w + 1 < levels.size(); ++w)
            EXPECT_NEAR(levels[w], 0.5 / std::sqrt(2.0), 0.03);
    }
}

TEST(AudioFile, OverwritesAnExistingFileInPlace) {
    TestSandbox folder;
    auto url = folder.url("reverse.m4a");
    ASSERT_TRUE(fx::writeM4a(url, 44100, fx::makeTone(1, 44100, 1.0, 440)));
    ASSERT_TRUE(fx::writeM4a(url, 44100, fx::makeTone(2, 44100, 0.25, 440)));
    auto decoded = fx::decodeAudio(url);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->channels.size(), 2u);
    // The second write is stereo, 0.25 s at 44100 Hz, which is 11025 frames; nothing of the first
    // one-second mono file may remain.
    EXPECT_EQ(decoded->frameCount(), 11025u);
}

TEST(AudioFile, RefusesSettingsAacCannotCarry) {
    TestSandbox folder;
    // A sample rate of 12345 is refused for AAC.
    AudioSettings settings{1, 12345, 16, AudioSettings::formatMpeg4Aac};
    EXPECT_FALSE(AudioFile::openForWriting(folder.url("a.m4a"), settings));
    // Zero channels is refused.
    settings = AudioSettings{0, 44100, 16, AudioSettings::formatMpeg4Aac};
    EXPECT_FALSE(AudioFile::openForWriting(folder.url("a.m4a"), settings));
    // The same settings with a format code other than formatMpeg4Aac are refused.
    settings = AudioSettings{1, 44100, 16, 0x6C70636D};
    EXPECT_FALSE(AudioFile::openForWriting(folder.url("a.m4a"), settings));
    settings = AudioSettings{1, 44100, 16, AudioSettings::formatMpeg4Aac};
    // A folder that does not exist is refused even with valid settings.
    EXPECT_FALSE(AudioFile::openForWriting(folder.url("missing/a.m4a"), settings));
}

TEST(AudioFile, BadInputGivesAnErrorNotACrash) {
    TestSandbox folder;
    ASSERT_TRUE(fx::writeBytes(folder.url("empty.m4a"), ""));
    ASSERT_TRUE(fx::writeBytes(folder.url("text.mp4"), "this is not a movie\n"));
    ASSERT_TRUE(fx::writeM4a(folder.url("whole.m4a"), 44100, fx::makeTone(2, 44100, 1.0, 440)));
    // Only the first 600 bytes of a valid m4a are kept.
    ASSERT_TRUE(fx::truncateCopy(folder.url("whole.m4a"), folder.url("cut.m4a"), 600));
    // absent.m4a is never written, so opening it covers a missing file.
    for (const char* name : {"empty.m4a", "text.mp4", "cut.m4a", "absent.m4a"}) {
        auto file = AudioFile::openForReading(folder.url(name));
        ASSERT_FALSE(file) << name;
        EXPECT_FALSE(file.error().description().empty());
    }
}
