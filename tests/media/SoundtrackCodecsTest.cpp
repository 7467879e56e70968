#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AudioFile.h"
#include "media/ExtAudioFile.h"
#include "media/PcmBuffer.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;

namespace {

// Soundtracks as cameras and disc rips carry them, each one second long.
struct Soundtrack {
    std::string name;
    std::string codec;
    int channels;
};

void PrintTo(const Soundtrack& soundtrack, std::ostream* out) {
    *out << soundtrack.name;
}

const std::vector<Soundtrack>& soundtracks() {
    static const std::vector<Soundtrack> all{
        {"Ac3Stereo", "ac3", 2},
        {"Eac3Stereo", "eac3", 2},
        {"Ac3FivePointOne", "ac3", 6},
        {"AacFivePointOne", "aac", 6},
    };
    return all;
}

class SoundtrackCodecs : public ::testing::TestWithParam<Soundtrack> {
protected:
    foundation::Url clip() {
        auto url = folder_.url(GetParam().name + ".mp4");
        fx::ToolClip made;
        made.audioCodec = GetParam().codec;
        made.channels = GetParam().channels;
        EXPECT_TRUE(fx::writeToolClip(url, made));
        return url;
    }

private:
    fx::TestSandbox folder_;
};

// What the conversion to the audio result reads: mono 16-bit at 44 100 Hz.
int64_t framesReadAsMono(const foundation::Url& url) {
    auto file = ExtAudioFile::openUrl(url);
    if (!file)
        return -1;
    const AudioStreamDescription mono16{
        44100.0, AudioStreamDescription::formatLinearPcm, 6, 2, 1, 2, 1, 16, 0};
    if (!file.value()->setClientDataFormat(mono16))
        return -1;
    std::vector<uint8_t> block(8192);
    int64_t total = 0;
    for (;;) {
        AudioBufferList list{{AudioBuffer{1, uint32_t(block.size()), block.data()}}};
        uint32_t frames = uint32_t(block.size() / 2);
        if (!file.value()->read(frames, list))
            return -1;
        if (frames == 0)
            return total;
        total += frames;
    }
}

struct ReadSound {
    int channels = 0;
    int64_t frames = 0;
};

// What the exports and the player read: the track's own channels and rate.
ReadSound readThroughTrackOutput(const foundation::Url& url) {
    auto asset = Asset::make(url);
    auto tracks = asset->tracks(MediaType::Audio);
    auto reader = AssetReader::make(asset);
    if (tracks.empty() || !reader)
        return {};
    auto output = AssetReaderTrackOutput::make(tracks.front(), ReaderOutputSettings{});
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return {};
    ReadSound read;
    while (auto sample = output->copyNextSampleBuffer()) {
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
    auto buffer = PcmBuffer::make(file.value()->processingFormat(), 4096);
    ReadSound read{int(file.value()->processingFormat().channelCount), 0};
    while (buffer && file.value()->read(*buffer) && buffer->frameLength() > 0)
        read.frames += buffer->frameLength();
    return read;
}

} // namespace

TEST_P(SoundtrackCodecs, DecodeToMonoForTheAudioResult) {
    EXPECT_NEAR(double(framesReadAsMono(clip())), 44100.0, 2048.0);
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

INSTANTIATE_TEST_SUITE_P(, SoundtrackCodecs, ::testing::ValuesIn(soundtracks()),
                         [](const auto& info) { return info.param.name; });
