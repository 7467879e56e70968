/*
 * Checks that media failures are described by their actual cause. The first test writes a clip
 * whose tracks carry unknown format tags, then reads back the reason a reader gives for each
 * track. The second builds two symbolic links that point at each other and checks that the asset
 * error differs from a missing file's error. The third writes through a container output to
 * /dev/full and checks the no-space message. The readingFailure helper opens an asset, attaches
 * one track output, and turns the failure of startReading into text.
 */
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/ContainerOutput.h"
#include "media/FfmpegHandles.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;

namespace {

// Why the first track of that type could not start reading.
std::string readingFailure(const foundation::Url& url, MediaType type) {
    auto asset = Asset::make(url);
    auto tracks = asset->tracks(type);
    auto reader = AssetReader::make(asset);
    // Both checks come before tracks.front() and reader.value(). Either call would otherwise be
    // made on nothing, so these cases return a fixed phrase instead.
    if (tracks.empty() || !reader)
        return "no track to read";
    reader.value()->addOutput(AssetReaderTrackOutput::make(tracks.front(), ReaderOutputSettings{}));
    // A successful start is also reported as a string. A clip that unexpectedly decodes then fails
    // the test's string comparison, rather than describing an absent error.
    if (reader.value()->startReading())
        return "it started";
    return foundation::describe(reader.value()->error());
}

} // namespace

TEST(FailureReasons, ATrackInAnUnknownFormatSaysWhichTagItHas) {
    fx::TestSandbox folder;
    auto clip = folder.url("unknown.avi");
    // If the fixture were not written, every case below would report "no track to read".
    ASSERT_TRUE(fx::writeClipInUnknownFormats(clip, true, true));
    struct Case {
        MediaType type;
        std::string expected;
    };
    for (const Case& c : {Case{MediaType::Video, "The video track is in an unknown format (tagged "
                                                 "\"QQQQ\") and cannot be decoded."},
                          Case{MediaType::Audio, "The audio track is in an unknown format (tagged "
                                                 "\"QQ\") and cannot be decoded."}}) {
        std::string failure = readingFailure(clip, c.type);
        EXPECT_EQ(failure, c.expected);
        // Besides the exact text, the word "none" must not appear anywhere in the description.
        EXPECT_EQ(failure.find("none"), std::string::npos) << failure;
    }
}

TEST(FailureReasons, ALinkLoopIsNotAMissingFile) {
    fx::TestSandbox folder;
    // Each link points at the other, so resolving either name never reaches a real file.
    std::filesystem::create_symlink(folder.url("b.mp4").path(), folder.url("a.mp4").path());
    std::filesystem::create_symlink(folder.url("a.mp4").path(), folder.url("b.mp4").path());
    struct Case {
        std::string name;
        std::string says;
        std::string never;
    };
    // The loop case must name the loop and must not claim a missing file. A truly missing file
    // must say so without mentioning a loop, so the two reasons cannot be mistaken either way.
    for (const Case& c : {Case{"a.mp4", "links lead round in a loop", "does not exist"},
                          Case{"missing.mp4", "does not exist", "loop"}}) {
        auto error = Asset::make(folder.url(c.name))->error();
        ASSERT_TRUE(error) << c.name;
        EXPECT_NE(error->description().find(c.says), std::string::npos) << error->description();
        EXPECT_EQ(error->description().find(c.never), std::string::npos) << error->description();
    }
}

// /dev/full takes no byte: every write fails as on a full disk.
TEST(FailureReasons, AWriteThatFindsNoRoomSaysTheDiskIsFull) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // Writes a nut container straight to the device, replacing whatever is there.
    auto output = createContainerOutput("/dev/full", "nut", ExistingFile::Replace);
    ASSERT_TRUE(output) << output.error().description();
    AVStream* stream = avformat_new_stream(output.value().get(), nullptr);
    ASSERT_NE(stream, nullptr);
    // A single mono 16-bit PCM stream at 8000 Hz, with a matching time base, is enough for the
    // header to be written.
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = 8000;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->time_base = AVRational{1, 8000};
    int status = avformat_write_header(output.value().get(), nullptr);
    // Each packet holds 65536 bytes of sound.
    std::vector<uint8_t> sound(1 << 16);
    ffmpeg::Packet packet = ffmpeg::makePacket();
    // The loop stops at the first negative status, so status holds the first failure reported by
    // any write.
    for (int i = 0; status >= 0 && i < 8; ++i) {
        ASSERT_EQ(av_new_packet(packet.get(), int(sound.size())), 0);
        // Timestamps count samples: 65536 bytes at 2 bytes per sample is 32768 samples per packet,
        // so packet 1 starts at 32768 and packet 2 at 65536.
        packet->pts = packet->dts = i * int64_t(sound.size()) / 2;
        status = av_write_frame(output.value().get(), packet.get());
        av_packet_unref(packet.get());
    }
    // If no write reported a failure, the data may still sit in the I/O buffer. Flushing pushes it
    // out, and the I/O context's error field then holds the result.
    if (status >= 0) {
        avio_flush(output.value()->pb);
        status = output.value()->pb->error;
    }
    // The failure must be exactly ENOSPC in ffmpeg's error form, not some other write error.
    ASSERT_EQ(status, AVERROR(ENOSPC));
    // The text puts the plain reason first and the system's own message after the colon.
    EXPECT_EQ(ffmpeg::errorText(status), "the disk is full: No space left on device");
}
