/*
 * Checks that each camera soundtrack kind decodes along three paths: a mono 16-bit read, an
 * AssetReader track output that keeps the track's own channels, and an AudioFile read as float.
 * The parameterised suite writes one clip per kind into a sandbox. It expects about 44100 frames
 * from the mono read and about 48000 from the other two, with the kind's channel count. A separate
 * test does the same for clips whose channel count changes part-way and expects the starting count
 * throughout.
 */
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AudioFile.h"
#include "media/PcmBuffer.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;

namespace {

// Each instance is one SoundtrackKind. clip() writes that kind's clip under its name and returns
// the URL, marking the test failed if the write fails but still returning the URL.
class SoundtrackCodecs : public ::testing::TestWithParam<fx::SoundtrackKind> {
protected:
    foundation::Url clip() {
        auto url = folder_.url(GetParam().name + ".mp4");
        EXPECT_TRUE(fx::writeToolClip(url, GetParam().clip()));
        return url;
    }

private:
    fx::TestSandbox folder_;
};

// Zero channels and zero frames mean the file could not be opened or read.
struct ReadSound {
    int channels = 0;
    int64_t frames = 0;
};

// What the exports and the player read: the track's own channels and rate.
ReadSound readThroughTrackOutput(const foundation::Url& url) {
    auto asset = Asset::make(url);
    auto tracks = asset->tracks(MediaType::Audio);
    auto reader = AssetReader::make(asset);
    // A missing audio track or reader gives an empty result, which the channel checks then catch.
    if (tracks.empty() || !reader)
        return {};
    auto output = AssetReaderTrackOutput::make(tracks.front(), ReaderOutputSettings{});
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return {};
    ReadSound read;
    while (auto sample = output->copyNextSampleBuffer()) {
        // The channel count is taken from each sample in turn, so it ends as the last sample's
        // count; the channel-change test expects that to be the starting count.
        read.channels = sample->audioFormat().channelCount;
        read.frames += sample->frameCount();
    }
    return read;
}

// What the sample reversal reads: every channel as float, whole.
ReadSound readAsAudioFile(const foundation::Url& url) {
    auto file = AudioFile::openForReading(url);
    if (!file)
        return {};
    // Reads in chunks of 4096 frames; a failed read or one that returns no frames ends the loop.
    auto buffer = PcmBuffer::make(file.value()->processingFormat(), 4096);
    ReadSound read{int(file.value()->processingFormat().channelCount), 0};
    // buffer is tested on each pass, so a failed make ends the read with zero frames.
    while (buffer && file.value()->read(*buffer) && buffer->frameLength() > 0)
        read.frames += buffer->frameLength();
    return read;
}

} // namespace

TEST_P(SoundtrackCodecs, DecodeToMonoForTheAudioResult) {
    // Expects about one second at 44100, within 2048 frames.
    EXPECT_NEAR(double(fx::framesReadAsMono16(clip())), 44100.0, 2048.0);
}

TEST_P(SoundtrackCodecs, DecodeWithTheirOwnChannelsThroughTheTrackOutput) {
    auto read = readThroughTrackOutput(clip());
    EXPECT_EQ(read.channels, GetParam().channels);
    EXPECT_NEAR(double(read.frames), 48000.0, 2048.0);
}

TEST_P(SoundtrackCodecs, ReadWholeAsTheSampleReversalReadsThem) {
    auto read = readAsAudioFile(clip());
    EXPECT_EQ(read.channels, GetParam().channels);
    EXPECT_NEAR(double(read.frames), 48000.0, 2048.0);
}

// The prefix is empty and each instance is named by its kind's name.
INSTANTIATE_TEST_SUITE_P(, SoundtrackCodecs, ::testing::ValuesIn(fx::cameraSoundtracks()),
                         [](const auto& info) { return info.param.name; });

// Broadcast recordings change their channel count between programmes: the
// sound reads on at the channel count it started with.
TEST(SoundtrackChannelChange, ReadsOnThroughTheChange) {
    fx::TestSandbox folder;
    // Tests both directions of change, from 3 channels to 2 and from 2 to 3.
    for (auto [first, then] : {std::pair{3, 2}, std::pair{2, 3}}) {
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(then) + " channels");
        auto clip = folder.url("change" + std::to_string(first) + ".mp4");
        ASSERT_TRUE(fx::writeClipWithChannelChange(clip, first, then));
        auto tracked = readThroughTrackOutput(clip);
        // Both the track output and the AudioFile read must stay at the starting channel count
        // after the change.
        EXPECT_EQ(tracked.channels, first);
        EXPECT_NEAR(double(tracked.frames), 48000.0, 2048.0);
        auto whole = readAsAudioFile(clip);
        EXPECT_EQ(whole.channels, first);
        EXPECT_NEAR(double(whole.frames), 48000.0, 2048.0);
        EXPECT_NEAR(double(fx::framesReadAsMono16(clip)), 44100.0, 2048.0);
    }
}
