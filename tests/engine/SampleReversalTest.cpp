/*
 * Tests sample reversal at two levels: reverseSamples on in-memory PCM buffers, and reverseAudio,
 * which reads a sound file, reverses it and writes AAC to reverse.m4a in the temporary directory.
 * The buffer tests build 44100 Hz float buffers from per-channel vectors and compare every channel
 * after reversal. The file tests write fixture sounds, reverse them, decode the result, and check
 * its rate, channels, length, and where the loudness falls.
 */
#include "engine/SampleReversal.h"

#include "EngineTestFolders.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "media/PcmBuffer.h"

#include <cmath>

using namespace lumora;
using media::AudioFormat;
using media::PcmBuffer;
namespace fx = lumora::testing;

namespace {

// Makes one buffer channel per inner vector; the first vector's length sets both the capacity and
// the frame length.
PcmBuffer filled(const fx::Channels& channels) {
    auto buffer = PcmBuffer::make(AudioFormat{44100, uint32_t(channels.size())},
                                  uint32_t(channels[0].size()));
    for (size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), buffer->floatChannelData(uint32_t(c)));
    buffer->setFrameLength(uint32_t(channels[0].size()));
    return *buffer;
}

// Copies only the first frameLength samples of channel c, leaving out any unused capacity.
std::vector<float> channel(const PcmBuffer& buffer, uint32_t c) {
    return {buffer.floatChannelData(c), buffer.floatChannelData(c) + buffer.frameLength()};
}

foundation::Url reverseM4a() {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        "reverse.m4a");
}

} // namespace

TEST(SampleReversal, ReversesEveryChannelSampleBySample) {
    struct Case {
        fx::Channels in;
        fx::Channels out;
    };
    // The cases are four stereo frames, a single frame that reverses to itself, and an odd mono
    // length whose middle sample stays in place.
    for (const Case& c :
         {Case{{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{4, 3, 2, 1}, {8, 7, 6, 5}}},
          Case{{{0.25f}, {-0.5f}}, {{0.25f}, {-0.5f}}}, Case{{{1, 2, 3}}, {{3, 2, 1}}}}) {
        PcmBuffer input = filled(c.in);
        auto output = PcmBuffer::make(input.format(), input.frameLength());
        ASSERT_TRUE(reverseSamples(input, *output));
        ASSERT_EQ(output->frameLength(), input.frameLength());
        for (uint32_t ch = 0; ch < c.out.size(); ++ch)
            EXPECT_EQ(channel(*output, ch), c.out[ch]);
    }
}

TEST(SampleReversal, RefusesBuffersThatDoNotFit) {
    PcmBuffer input = filled({{1, 2, 3, 4}, {5, 6, 7, 8}});
    auto mono = PcmBuffer::make(AudioFormat{44100, 1}, 4);
    auto small = PcmBuffer::make(AudioFormat{44100, 2}, 3);
    // Refused when the output has a different channel count, or fewer frames of capacity than the
    // input holds.
    EXPECT_FALSE(reverseSamples(input, *mono));
    EXPECT_FALSE(reverseSamples(input, *small));
}

class ReverseAudio : public EngineTest {};

TEST_F(ReverseAudio, WritesTheWholeSoundtrackBackwardsToReverseM4a) {
    auto source = scratch("out.wav");
    // Left: a tone growing louder. Right: silence, then a tone.
    ASSERT_TRUE(fx::writeWav(source, 44100, fx::makeSound(2, 44100, [](int c, int k) {
                                 // The left channel grows linearly to 0.8 of a 440 Hz tone over
                                 // one second; the right is silent for 22050 frames, then a tone
                                 // at 0.5.
                                 double tone = std::sin(2 * M_PI * 440 * k / 44100.0);
                                 if (c == 0)
                                     return float(0.8 * k / 44100.0 * tone);
                                 return k < 22050 ? 0.0f : float(0.5 * tone);
                             })));
    // One block, blocks that split the windows unevenly, a window a block.
    for (uint32_t blockFrames : {1u << 16, 3001u, 4410u}) {
        SCOPED_TRACE(blockFrames);
        // std::nullopt gives no picture length, so the whole second is reversed whatever the block
        // size.
        auto result = reverseAudio(source, std::nullopt, blockFrames);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, foundation::Url::fileUrl(reverseM4a().path()));
        EXPECT_EQ(fx::audioCodecName(*result), "aac");
        auto decoded = fx::decodeAudio(*result);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->sampleRate, 44100);
        ASSERT_EQ(decoded->channels.size(), 2u);
        EXPECT_EQ(decoded->frameCount(), 44100u);

        // A window of 4410 frames is a tenth of a second, so the second splits into 10 windows;
        // reversed, the left level must fall from each window to the next.
        auto left = fx::windowLevels(decoded->channels[0], 4410);
        ASSERT_EQ(left.size(), 10u);
        for (size_t w = 1; w < left.size(); ++w)
            EXPECT_LT(left[w], left[w - 1]) << "window " << w; // now fading away
        // Reversed, the right tone fills the first five windows and silence the last five, so
        // windows 1 and 3 are loud while 6 and 8 are near silent.
        auto right = fx::windowLevels(decoded->channels[1], 4410);
        EXPECT_GT(right[1], 0.3);
        EXPECT_GT(right[3], 0.3);
        EXPECT_LT(right[6], 0.02);
        EXPECT_LT(right[8], 0.02);
    }
}

TEST_F(ReverseAudio, MonoAt48kStaysMonoAt48k) {
    auto source = scratch("mono.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 48000, fx::makeTone(1, 48000, 0.5, 440)));
    auto result = reverseAudio(source);
    ASSERT_TRUE(result);
    auto decoded = fx::decodeAudio(*result);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 48000);
    EXPECT_EQ(decoded->channels.size(), 1u);
    // Half a second at 48000 Hz is 24000 frames.
    EXPECT_EQ(decoded->frameCount(), 24000u);
}

TEST_F(ReverseAudio, OverwritesAReverseM4aLeftByAnEarlierRun) {
    // A leftover reverse.m4a that is not sound must be replaced by the new result.
    ASSERT_TRUE(fx::writeBytes(reverseM4a(), "left over"));
    auto source = scratch("short.wav");
    ASSERT_TRUE(fx::writeWav(source, 44100, fx::makeTone(2, 44100, 0.25, 440)));
    auto result = reverseAudio(source);
    ASSERT_TRUE(result);
    auto decoded = fx::decodeAudio(*result);
    ASSERT_TRUE(decoded);
    // A quarter second at 44100 Hz is 11025 frames.
    EXPECT_EQ(decoded->frameCount(), 11025u);
}

TEST_F(ReverseAudio, ASourceThatCannotBeReadLogsItsErrorAndGivesNothing) {
    ASSERT_TRUE(fx::writeBytes(scratch("empty.m4a"), ""));
    ASSERT_TRUE(fx::writeBytes(scratch("text.m4a"), "not a soundtrack\n"));
    // An empty file, a text file, and a file that does not exist: each must fail, log something,
    // and end its log with a newline.
    for (const char* name : {"empty.m4a", "text.m4a", "absent.m4a"}) {
        foundation::LogCapture capture;
        auto result = reverseAudio(scratch(name));
        std::string logged = capture.text();
        EXPECT_FALSE(result) << name;
        EXPECT_FALSE(logged.empty()) << name;
        EXPECT_EQ(logged.back(), '\n');
    }
}
