/*
 * Tests ExtAudioFile reading, format conversion and AIFF writing. The convert helper opens the
 * source, creates the target, sets one client format on both, then moves audio in fixed blocks
 * until a read returns no frames, and disposes both. Other tests check per-read frame counts, the
 * erase flag, refused formats and inputs that are not audio.
 */
#include "media/ExtAudioFile.h"

#include "testing/AudioFixtures.h"
#include "testing/TestSandbox.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;
using fx::TestSandbox;

namespace {

// Client and file format for every test; the conversion test's header checks show it yields mono
// 16-bit AIFF at 44100 Hz.
const AudioStreamDescription kAiffMono16{
    44100.0, AudioStreamDescription::formatLinearPcm, 6, 2, 1, 2, 1, 16, 0};

// Reads one frame's sample as signed big-endian, high byte first. For example, bytes 0x26 0x66
// give 0x2666 = 9830, about 0.3 of full scale.
int16_t sampleAt(const std::string& sound, size_t frame) {
    return int16_t((uint16_t(uint8_t(sound[2 * frame])) << 8) | uint8_t(sound[2 * frame + 1]));
}

// The conversion loop the app runs: one reused 32768-byte buffer.
bool convert(const foundation::Url& from, const foundation::Url& to) {
    auto input = ExtAudioFile::openUrl(from);
    if (!input)
        return false;
    auto output = ExtAudioFile::createWithUrl(to, ExtAudioFile::FileType::Aiff, kAiffMono16, true);
    if (!output)
        return false;
    if (!input.value()->setClientDataFormat(kAiffMono16) ||
        !output.value()->setClientDataFormat(kAiffMono16))
        return false;
    std::vector<uint8_t> block(32768, 0);
    while (true) {
        // Rebuilt on each pass because read sets dataByteSize to the bytes it filled, as the next
        // test checks. Reusing the list would offer later reads a smaller buffer.
        AudioBufferList list{{AudioBuffer{1, 32768, block.data()}}};
        // Asks for as many frames as fit the 32768-byte block, so a request never exceeds it.
        uint32_t frames = 32768 / kAiffMono16.bytesPerFrame;
        static_cast<void>(input.value()->read(frames, list));
        // The loop ends only on a read of zero frames; read's own result is not checked.
        if (frames == 0)
            break;
        static_cast<void>(output.value()->write(frames, list));
    }
    // The output is disposed first, and the result is true only when both disposals report ok.
    return output.value()->dispose().ok() && input.value()->dispose().ok();
}

} // namespace

TEST(ExtAudioFile, ConvertsStereo48kToBigEndianMono16BitAiffAt44100) {
    TestSandbox folder;
    auto source = folder.url("stereo.wav");
    // Left 0.4, right 0.2 throughout: the mixdown is their mean.
    ASSERT_TRUE(fx::writeWav(
        source, 48000, fx::makeSound(2, 48000, [](int c, int) { return c == 0 ? 0.4f : 0.2f; })));
    // The .mp3 name does not choose the format: the header read back shows AIFF, taken from the
    // FileType argument.
    auto target = folder.url("outAudio.mp3");
    ASSERT_TRUE(convert(source, target));

    auto header = fx::readAiff(target);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->formType, "AIFF");
    EXPECT_EQ(header->channels, 1);
    EXPECT_EQ(header->bitsPerSample, 16);
    EXPECT_EQ(header->sampleRate, 44100.0);
    // One second at 48000 Hz becomes about 44100 frames, within 64. Frame 22050 lies mid-file,
    // where the mix (0.4 + 0.2) / 2 = 0.3 gives about 9830.
    EXPECT_NEAR(double(header->frames), 44100.0, 64);
    EXPECT_EQ(header->soundBytes, header->frames * 2);
    ASSERT_EQ(header->sound.size(), header->soundBytes);
    EXPECT_NEAR(sampleAt(header->sound, 22050), 0.3 * 32768, 40);
}

TEST(ExtAudioFile, ReportsDeliveredFramesAndTheBytesTheyFill) {
    TestSandbox folder;
    auto source = folder.url("short.wav");
    ASSERT_TRUE(fx::writeWav(source, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    auto input = ExtAudioFile::openUrl(source);
    ASSERT_TRUE(input);
    ASSERT_TRUE(input.value()->setClientDataFormat(kAiffMono16));
    std::vector<uint8_t> block(32768, 0);
    uint32_t total = 0;
    std::vector<uint32_t> counts;
    while (true) {
        AudioBufferList list{{AudioBuffer{1, 32768, block.data()}}};
        // Half a second at 44100 Hz is 22050 frames, so the first read of 16384 must come back
        // full and later reads supply the rest. Even the final zero-frame read must leave
        // dataByteSize at frames × 2.
        uint32_t frames = 16384;
        EXPECT_TRUE(input.value()->read(frames, list));
        EXPECT_EQ(list.buffers[0].dataByteSize, frames * 2);
        if (frames == 0)
            break;
        counts.push_back(frames);
        total += frames;
    }
    EXPECT_EQ(total, 22050u);
    EXPECT_EQ(counts.front(), 16384u);
}

TEST(ExtAudioFile, CreatingOverAnExistingFileNeedsTheEraseFlag) {
    TestSandbox folder;
    auto target = folder.url("outAudio.mp3");
    ASSERT_TRUE(fx::writeBytes(target, "old"));
    EXPECT_FALSE(
        ExtAudioFile::createWithUrl(target, ExtAudioFile::FileType::Aiff, kAiffMono16, false));
    // With the erase flag the old bytes are replaced, and after dispose the file reads back as an
    // AIFF holding no frames.
    auto created =
        ExtAudioFile::createWithUrl(target, ExtAudioFile::FileType::Aiff, kAiffMono16, true);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created.value()->dispose());
    auto header = fx::readAiff(target);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->formType, "AIFF");
    EXPECT_EQ(header->frames, 0u);
}

TEST(ExtAudioFile, RefusesFormatsItCannotWriteOrConvertTo) {
    TestSandbox folder;
    AudioStreamDescription littleEndian = kAiffMono16;
    // Flags cut down to signed integer alone; creating an AIFF in this format must fail.
    littleEndian.formatFlags = AudioStreamDescription::flagIsSignedInteger;
    EXPECT_FALSE(ExtAudioFile::createWithUrl(folder.url("a.aiff"), ExtAudioFile::FileType::Aiff,
                                             littleEndian, true));
    ASSERT_TRUE(fx::writeWav(folder.url("a.wav"), 44100, fx::makeTone(1, 44100, 0.1, 440)));
    auto input = ExtAudioFile::openUrl(folder.url("a.wav"));
    ASSERT_TRUE(input);
    AudioStreamDescription eightBit = kAiffMono16;
    eightBit.bitsPerChannel = 8;
    // Eight bits per channel is refused as a client format.
    EXPECT_FALSE(input.value()->setClientDataFormat(eightBit));
}

TEST(ExtAudioFile, OpeningSomethingThatIsNotAudioFails) {
    TestSandbox folder;
    ASSERT_TRUE(fx::writeBytes(folder.url("empty.m4a"), ""));
    ASSERT_TRUE(fx::writeBytes(folder.url("text.mp4"), "plain words\n"));
    EXPECT_FALSE(ExtAudioFile::openUrl(folder.url("empty.m4a")));
    EXPECT_FALSE(ExtAudioFile::openUrl(folder.url("text.mp4")));
    EXPECT_FALSE(ExtAudioFile::openUrl(folder.url("absent.m4a")));
}
