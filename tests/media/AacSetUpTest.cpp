#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInput.h"
#include "media/AudioError.h"
#include "media/AudioFile.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"
#include "media/SampleBuffer.h"
#include "testing/AudioFixtures.h"
#include "testing/ExportAndWait.h"
#include "testing/SoundServer.h"
#include "testing/TestSandbox.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <utility>

using namespace lumora;
using lumora::testing::Channels;
using lumora::testing::TestSandbox;

// Every road that writes AAC follows one set of rules: a writer's sound
// track, an export's transcoded sound and an audio file.
namespace {

enum class Road { Writer, Export, AudioFile };

const char* nameOf(Road road) {
    switch (road) {
    case Road::Writer:
        return "writer";
    case Road::Export:
        return "export";
    case Road::AudioFile:
        return "audio file";
    }
    return "";
}

// Appends the sound in short buffers to a writer of one sound track; the
// writer's error, if any.
std::string writeThroughWriter(const foundation::Url& url, media::AudioOutputSettings settings,
                               int soundRate, const Channels& sound,
                               media::FileType type = media::FileType::AppleM4A) {
    auto writer = media::AssetWriter::make(url, type).value();
    settings.channelCount = int(sound.size());
    auto input = media::AssetWriterInput::makeAudio(settings);
    writer->addInput(input);
    if (!writer->startWriting())
        return writer->error()->description();
    writer->startSession(media::Time::zero());
    const int chunk = 1000;
    const int frames = int(sound[0].size());
    const media::PcmLayout layout{soundRate, int(sound.size()), media::SampleFormat::Float32,
                                  false};
    for (int start = 0; start < frames; start += chunk) {
        int count = std::min(chunk, frames - start);
        std::vector<std::vector<uint8_t>> planes;
        for (const auto& channel : sound) {
            std::vector<uint8_t> plane(size_t(count) * sizeof(float));
            std::memcpy(plane.data(), channel.data() + start, plane.size());
            planes.push_back(std::move(plane));
        }
        if (!input->waitUntilReadyForMoreMediaData() ||
            !input->appendSampleBuffer(media::SampleBuffer::makeAudio(
                layout, std::move(planes), count, media::Time::make(start, soundRate))))
            break;
    }
    input->markAsFinished();
    std::promise<void> done;
    writer->finishWriting([&] { done.set_value(); });
    done.get_future().wait();
    if (writer->status() != media::AssetWriter::Status::Completed)
        return writer->error() ? writer->error()->description() : "the writer did not complete";
    return "";
}

// Exports a WAV of the sound as M4A.
std::string writeThroughExport(const TestSandbox& folder, const foundation::Url& url, int soundRate,
                               const Channels& sound) {
    auto source = folder.url(url.lastPathComponent() + ".wav");
    if (!lumora::testing::writeWav(source, soundRate, sound))
        return "the source could not be written";
    auto session = media::ExportSession::make(media::Asset::make(source),
                                              media::ExportSession::Preset::AppleM4A);
    session->setOutputUrl(url);
    session->setOutputFileType(media::FileType::AppleM4A);
    lumora::testing::exportAndWait(*session);
    if (session->status() != media::ExportSession::Status::Completed)
        return session->error() ? session->error()->description() : "the export did not complete";
    return "";
}

media::AudioOutputSettings aacAt(int sampleRate) {
    media::AudioOutputSettings settings;
    settings.sampleRate = sampleRate;
    return settings;
}

std::string writeThrough(Road road, const TestSandbox& folder, const foundation::Url& url,
                         int soundRate, const Channels& sound) {
    switch (road) {
    case Road::Writer:
        return writeThroughWriter(url, aacAt(soundRate), soundRate, sound);
    case Road::Export:
        return writeThroughExport(folder, url, soundRate, sound);
    case Road::AudioFile:
        return lumora::testing::writeM4a(url, soundRate, sound) ? "" : "not written";
    }
    return "";
}

// Channel c holds a tone of its own in quiet noise, so that the encoder
// spends its bits as on real sound and each channel can be told apart.
// The low-frequency channel of 5.1 (the fourth) gets a low tone: AAC keeps
// only the bass there.
double toneOf(int channel) {
    return channel == 3 ? 60.0 : 400.0 + 150.0 * channel;
}

Channels tonesInNoise(int channelCount, int sampleRate, double seconds) {
    uint32_t state = 12345;
    return lumora::testing::makeSound(channelCount, int(sampleRate * seconds), [&](int c, int k) {
        state = state * 1664525u + 1013904223u;
        double noise = (double(state >> 8) / double(1 << 24) - 0.5) * 0.2;
        return float(0.3 * std::sin(2 * 3.141592653589793 * toneOf(c) * k / sampleRate) + noise);
    });
}

double toneShareOf(const std::vector<float>& channel, double sampleRate, double hertz) {
    size_t quarter = channel.size() / 4;
    return lumora::testing::toneShare(channel.data() + quarter, channel.size() / 2, sampleRate,
                                      hertz);
}

double audioBitsPerSecond(const foundation::Url& url, double seconds) {
    size_t bytes = 0;
    for (const auto& packet : lumora::testing::audioPackets(url))
        bytes += packet.size();
    return double(bytes) * 8 / seconds;
}

} // namespace

// A sound track asked for at a rate AAC cannot carry is written at 48 kHz
// above 44.1 kHz and at 44.1 kHz below, its samples converted: as long and
// as high as it was. A rate AAC carries is kept.
TEST(AacSetUp, SoundAtAnyRateKeepsItsLengthAndPitchThroughWriterAndExport) {
    struct Case {
        int rate;
        int written;
    };
    const std::vector<Case> cases = {
        {44100, 44100}, {48000, 48000}, {22050, 22050}, {11025, 11025},
        {96000, 96000}, {7350, 7350},   {22000, 44100}, {50000, 48000},
    };
    TestSandbox folder;
    for (Road road : {Road::Writer, Road::Export}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(road)) + " at " + std::to_string(c.rate) + " Hz");
            auto url = folder.url(std::string(nameOf(road)) + std::to_string(c.rate) + ".m4a");
            auto tone = lumora::testing::makeTone(1, c.rate, 1.0, 440);
            ASSERT_EQ(writeThrough(road, folder, url, c.rate, tone), "");
            auto decoded = lumora::testing::decodeAudio(url);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->sampleRate, c.written);
            EXPECT_NEAR(double(decoded->frameCount()), c.written, c.written / 1000.0);
            EXPECT_GT(toneShareOf(decoded->channels[0], decoded->sampleRate, 440), 0.95);
        }
    }
}

TEST(AacSetUp, AWriterAskedForNoRateWritesAtTheUsualOne) {
    TestSandbox folder;
    auto url = folder.url("no-rate.m4a");
    auto tone = lumora::testing::makeTone(1, 44100, 0.5, 440);
    ASSERT_EQ(writeThroughWriter(url, aacAt(0), 44100, tone), "");
    auto decoded = lumora::testing::decodeAudio(url);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 44100);
    EXPECT_NEAR(double(decoded->frameCount()), 22050, 44.1);
}

// Unless asked for another, the encoder's own rate for the layout (69
// kbit/s for a lone channel, 128 for a pair, 16 for the low-frequency one),
// whichever road the sound takes; each channel stays in its place.
TEST(AacSetUp, EveryRoadSpendsTheSameBitsAndKeepsTheChannelsInPlace) {
    const double seconds = 2;
    TestSandbox folder;
    for (Road road : {Road::Writer, Road::Export, Road::AudioFile}) {
        for (auto [channels, bitRate] : {std::pair{1, 69000}, {2, 128000}, {6, 341000}}) {
            SCOPED_TRACE(std::string(nameOf(road)) + ", " + std::to_string(channels) + " channels");
            auto url = folder.url(std::string(nameOf(road)) + std::to_string(channels) + "ch.m4a");
            ASSERT_EQ(
                writeThrough(road, folder, url, 44100, tonesInNoise(channels, 44100, seconds)), "");
            EXPECT_NEAR(audioBitsPerSecond(url, seconds), bitRate, bitRate * 0.05);
            auto decoded = lumora::testing::decodeAudio(url);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->channels.size(), size_t(channels));
            for (int c = 0; c < channels; ++c)
                EXPECT_GT(toneShareOf(decoded->channels[c], 44100, toneOf(c)), 0.8)
                    << "channel " << c;
        }
    }
}

// An audio file's caller writes samples at the rate it asked for: nothing
// converts them, so a rate AAC cannot carry is refused, with that reason.
TEST(AacSetUp, AnAudioFileAtARateAacCannotCarryIsRefusedWithThatReason) {
    TestSandbox folder;
    auto url = folder.url("odd.m4a");
    media::AudioSettings settings;
    settings.numberOfChannels = 1;
    settings.sampleRate = 22000;
    auto file = media::AudioFile::openForWriting(url, settings);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().domain, "media");
    EXPECT_EQ(file.error().code, int(media::AudioError::UnsupportedSampleRate));
    EXPECT_NE(file.error().description().find("22000 Hz"), std::string::npos)
        << file.error().description();
    EXPECT_FALSE(std::filesystem::exists(url.path()));
}

// Linear PCM takes the converted sound in any amount: every sample arrives.
TEST(AacSetUp, AWritersPcmTrackKeepsEverySample) {
    TestSandbox folder;
    auto url = folder.url("tone.aif");
    media::AudioOutputSettings settings;
    settings.codec = media::AudioCodec::LinearPcmBigEndian16;
    auto tone = lumora::testing::makeTone(1, 44100, 0.5, 440);
    ASSERT_EQ(writeThroughWriter(url, settings, 44100, tone, media::FileType::Aiff), "");
    auto header = lumora::testing::readAiff(url);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->frames, tone[0].size());
    for (size_t k = 0; k < tone[0].size(); k += 997) {
        auto byte = [&](size_t i) { return uint8_t(header->sound[2 * k + i]); };
        double stored = int16_t(uint16_t(byte(0) << 8 | byte(1))) / 32768.0;
        EXPECT_NEAR(stored, tone[0][k], 1.0 / 16384) << "sample " << k;
    }
}
