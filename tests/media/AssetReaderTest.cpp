/*
 * Tests reading tracks back one sample at a time. Each test writes a fixture movie with the
 * testing helpers, opens a reader with a single track output through the local open helper, starts
 * reading and drains copyNextSampleBuffer until it returns nothing. The fixtures stamp every
 * picture with its frame index, so readFrameIndex checks order and identity as well as timestamps.
 * Outputs are added before startReading. The range tests flag random access before starting and
 * call resetForReadingTimeRange only after a range has been drained.
 */
#include "media/AssetReader.h"

#include "media/Asset.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace lumora;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Returned by open so the structured bindings in each test get the reader together with the output
// they drain.
struct Opened {
    std::shared_ptr<media::AssetReader> reader;
    std::shared_ptr<media::AssetReaderTrackOutput> output;
};

// Builds a fresh asset from the url, a reader on it and an output on the first track of the given
// type, then attaches the output. value() assumes the reader was made. Passing nullopt settings
// asks for samples as stored, which the indexing test relies on.
Opened open(const foundation::Url& url, media::MediaType type,
            std::optional<media::ReaderOutputSettings> settings) {
    auto asset = media::Asset::make(url);
    auto reader = media::AssetReader::make(asset).value();
    // at(0) throws std::out_of_range if the file has no track of this type, which fails the
    // calling test.
    auto output = media::AssetReaderTrackOutput::make(asset->tracks(type).at(0), settings);
    reader->addOutput(output);
    return {reader, output};
}

// Writes `frames` pictures into a scratch folder named per test, with a key frame every
// keyFrameInterval pictures. The times from regularTimes(frames, 1, 24, 3) are what the later
// expectations read back as (3 + k)/24 s for frame k.
foundation::Url fixtureWithKeyFrames(const std::string& name, int frames, int keyFrameInterval) {
    auto url = fx::scratchFolder(name).appendingPathComponent("gop.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(frames, 1, 24, 3);
    fixture.keyFrameInterval = keyFrameInterval;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void. writeVideo gives nullopt when it succeeds.
    EXPECT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    return url;
}

} // namespace

// With 10 frames and a key frame every 5, both pixel formats must give 160-wide pictures 0..9 in
// order. For example, frame 4 comes out at 7/24 s.
TEST(AssetReader, DeliversPicturesInPresentationOrderInEitherFormat) {
    auto url = fixtureWithKeyFrames("reader-formats", 10, 5);
    for (auto format : {media::PixelFormat::NV12FullRange, media::PixelFormat::BGRA}) {
        media::ReaderOutputSettings settings;
        settings.pixelFormat = format;
        auto [reader, output] = open(url, media::MediaType::Video, settings);
        ASSERT_TRUE(reader->startReading());
        int expected = 0;
        // An empty result ends the loop. After a full read, that must leave the reader Completed.
        while (auto sample = output->copyNextSampleBuffer()) {
            ASSERT_TRUE(sample->imageBuffer());
            EXPECT_EQ(sample->imageBuffer()->pixelFormat(), format);
            EXPECT_EQ(sample->imageBuffer()->width(), 160);
            EXPECT_EQ(fx::readFrameIndex(*sample->imageBuffer()), expected);
            EXPECT_EQ(sample->presentationTimeStamp(), Time::make(3 + expected, 24));
            ++expected;
        }
        EXPECT_EQ(expected, 10);
        EXPECT_EQ(reader->status(), media::AssetReader::Status::Completed);
    }
}

// Key frames fall on 0, 12 and 24, so ranges starting at 20 and 10 begin mid-group. The reader
// must decode from the earlier key frame yet hand out only the frames inside the range.
TEST(AssetReader, ReadsOnlyTheAskedRangeAndCanMoveBackwards) {
    auto url = fixtureWithKeyFrames("reader-ranges", 30, 12);
    auto [reader, output] = open(url, media::MediaType::Video, media::ReaderOutputSettings{});
    output->setSupportsRandomAccess(true);
    // Frame k is at (3 + k)/24 s; read frames 20..29, then 10..19, then 0..9.
    reader->setTimeRange(
        media::TimeRange::fromTimeToTime(Time::make(23, 24), Time::positiveInfinity()));
    ASSERT_TRUE(reader->startReading());
    for (int first : {20, 10, 0}) {
        if (first != 20) {
            // For first = 10 the range runs from 13/24 to 23/24 s. Its end is frame 20's own time,
            // and frame 20 must not be delivered.
            ASSERT_TRUE(output->resetForReadingTimeRange(media::TimeRange::fromTimeToTime(
                Time::make(3 + first, 24), Time::make(3 + first + 10, 24))));
        }
        std::vector<int> seen;
        while (auto sample = output->copyNextSampleBuffer())
            seen.push_back(fx::readFrameIndex(*sample->imageBuffer()));
        std::vector<int> expected;
        for (int k = first; k < first + 10; ++k)
            expected.push_back(k);
        EXPECT_EQ(seen, expected) << "from " << first;
    }
    // After reset-driven reads the reader stays Reading rather than Completed, which is what
    // allows further resets.
    EXPECT_EQ(reader->status(), media::AssetReader::Status::Reading);
}

// Undecoded samples carry bytes but no picture. They may arrive in decode order, so times are
// sorted before checking that the first is 3/24 and the last is 32/24 s.
TEST(AssetReader, IndexesATrackWithoutDecoding) {
    auto url = fixtureWithKeyFrames("reader-index", 30, 12);
    auto [reader, output] = open(url, media::MediaType::Video, std::nullopt);
    ASSERT_TRUE(reader->startReading());
    std::vector<Time> times;
    int sync = 0;
    while (auto sample = output->copyNextSampleBuffer()) {
        EXPECT_FALSE(sample->data().empty());
        EXPECT_FALSE(sample->imageBuffer());
        times.push_back(sample->presentationTimeStamp());
        sync += sample->isSyncSample() ? 1 : 0;
    }
    ASSERT_EQ(times.size(), 30u);
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times.front(), Time::make(3, 24));
    EXPECT_EQ(times.back(), Time::make(32, 24));
    // 30 frames with a key frame every 12 gives key frames at 0, 12 and 24, hence at least 3 sync
    // samples.
    EXPECT_GE(sync, 3);
}

// Ten pictures at 1/10 s make about one second of tone, so about 44100 sound frames are expected,
// give or take 2048.
TEST(AssetReader, DecodesSoundToTheAskedPcmLayout) {
    auto url = fx::scratchFolder("reader-sound").appendingPathComponent("tone.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    fixture.withTone = true;
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);

    struct Case {
        media::SampleFormat format;
        bool interleaved;
        int channels;
    };
    // The first case keeps the source channel count (0) as interleaved Float32. The second forces
    // two planar Int16 channels, which must give two planes.
    for (const Case& c : {Case{media::SampleFormat::Float32, true, 0},
                          Case{media::SampleFormat::Int16, false, 2}}) {
        media::ReaderOutputSettings settings;
        settings.sampleFormat = c.format;
        settings.interleaved = c.interleaved;
        settings.channelCount = c.channels;
        auto [reader, output] = open(url, media::MediaType::Audio, settings);
        ASSERT_TRUE(reader->startReading());
        int64_t frames = 0;
        double peak = 0;
        Time first = Time::invalid();
        while (auto sample = output->copyNextSampleBuffer()) {
            const auto& format = sample->audioFormat();
            EXPECT_EQ(format.sampleRate, 44100);
            // A channel count of 0 leaves the source layout, which for this mono tone is one
            // channel.
            EXPECT_EQ(format.channelCount, c.channels ? c.channels : 1);
            EXPECT_EQ(sample->planes().size(), c.interleaved ? 1u : size_t(format.channelCount));
            if (!first.isValid())
                first = sample->presentationTimeStamp();
            const auto& plane = sample->planes()[0];
            for (int k = 0; k < sample->frameCount(); ++k) {
                // Reads channel 0 only. Interleaved floats hold it at every channelCount-th value.
                // A planar Int16 plane holds it alone, scaled by 32768, so 16384 reads as 0.5.
                double v = c.format == media::SampleFormat::Float32
                               ? reinterpret_cast<const float*>(
                                     plane.data())[k * (c.interleaved ? format.channelCount : 1)]
                               : reinterpret_cast<const int16_t*>(plane.data())[k] / 32768.0;
                peak = std::max(peak, std::fabs(v));
            }
            frames += sample->frameCount();
        }
        EXPECT_EQ(first, Time::zero());
        EXPECT_NEAR(double(frames), 44100.0, 2048);
        // A tone peaking near half scale must come back within 0.1 of 0.5 in both layouts.
        EXPECT_NEAR(peak, 0.5, 0.1);
    }
}

// Two seconds of tone read in three 0.3 s ranges, the last going backwards from 1.2 to 0.6 s. Each
// should give about 13230 frames.
TEST(AssetReader, SoundTakesItsTimesFromEachNewRange) {
    auto url = fx::scratchFolder("reader-sound-ranges").appendingPathComponent("tone.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(20, 1, 10);
    fixture.withTone = true;
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    auto [reader, output] = open(url, media::MediaType::Audio, media::ReaderOutputSettings{});
    output->setSupportsRandomAccess(true);
    // TimeRange::make takes a start and a duration, so this asks for 0 to 0.3 s.
    reader->setTimeRange(media::TimeRange::make(Time::zero(), Time::make(3, 10)));
    ASSERT_TRUE(reader->startReading());
    // A coded sound frame holds 1024 samples: a range starts within one.
    const double frameSeconds = 1024.0 / 44100;
    for (double start : {0.0, 1.2, 0.6}) {
        if (start > 0) {
            ASSERT_TRUE(output->resetForReadingTimeRange(
                media::TimeRange::make(Time::make(int64_t(start * 10), 10), Time::make(3, 10))));
        }
        Time first = Time::invalid();
        int64_t frames = 0;
        while (auto sample = output->copyNextSampleBuffer()) {
            if (!first.isValid())
                first = sample->presentationTimeStamp();
            frames += sample->frameCount();
        }
        ASSERT_TRUE(first.isValid()) << "from " << start;
        EXPECT_GE(first.seconds(), start - 1e-6) << "from " << start;
        // The first sample may start up to one coded frame (about 23 ms) after the asked start.
        // From 1.2 s, it must fall between 1.2 and about 1.2232 s.
        EXPECT_LT(first.seconds(), start + frameSeconds) << "from " << start;
        EXPECT_NEAR(double(frames), 0.3 * 44100, 2 * 1024) << "from " << start;
    }
    EXPECT_EQ(reader->status(), media::AssetReader::Status::Reading);
}

// Cuts an MP4 copy to 30% and 70% of its size. The asset may refuse the file outright. Otherwise
// reading must end early with fewer than all 20 frames and without crashing.
TEST(AssetReader, TruncatedFileEndsWithoutCrashing) {
    auto folder = fx::scratchFolder("reader-truncated");
    auto url = folder.appendingPathComponent("whole.mp4");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(20, 1, 20);
    fixture.fileType = media::FileType::Mpeg4;
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    auto size = std::filesystem::file_size(url.path());
    for (double keep : {0.3, 0.7}) {
        // int(keep * 10) names the copies cut3.mp4 and cut7.mp4, so each cut gets its own file.
        auto cut = folder.appendingPathComponent("cut" + std::to_string(int(keep * 10)) + ".mp4");
        std::filesystem::copy_file(url.path(), cut.path(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut.path(), uintmax_t(double(size) * keep));
        auto asset = media::Asset::make(cut);
        if (asset->error() || asset->tracks(media::MediaType::Video).empty())
            continue; // refused outright: fine
        auto frames = fx::readFrames(cut);
        EXPECT_LT(frames.size(), 20u);
    }
}

TEST(AssetReader, ExpandsVideoRangePicturesToFullRange) {
    // Our fixtures are full range; a re-encoding export stores video range.
    auto folder = fx::scratchFolder("reader-range");
    auto source = folder.appendingPathComponent("full.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(6, 1, 30);
    ASSERT_EQ(fx::writeVideo(source, fixture), std::nullopt);
    auto composition = media::Composition::make();
    auto track =
        composition->addMutableTrack(media::MediaType::Video, media::Composition::invalidTrackId);
    auto sourceAsset = media::Asset::make(source);
    auto sourceTrack = sourceAsset->tracks(media::MediaType::Video).at(0);
    // Inserts frames 1 to 4 of the source at time zero, so the first exported sample shows frame
    // index 1.
    auto inserted = track->insertTimeRange(
        media::TimeRange::make(Time::make(1, 30), Time::make(4, 30)), sourceTrack, Time::zero());
    ASSERT_TRUE(inserted) << inserted.error().description();
    auto limited = folder.appendingPathComponent("limited.mp4");
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::HighestQuality);
    session->setOutputFileType(media::FileType::Mpeg4);
    session->setOutputUrl(limited);
    fx::exportAndWait(*session);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed);

    auto [reader, output] = open(limited, media::MediaType::Video, media::ReaderOutputSettings{});
    ASSERT_TRUE(reader->startReading());
    auto sample = output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    const auto& picture = *sample->imageBuffer();
    EXPECT_EQ(fx::readFrameIndex(picture), 1);
    // Frame 1 has its lowest block white (written as 235) and the next one
    // black (written as 20); stored as video range they come back as written.
    auto blockValue = [&](int x) {
        // Reads row 15 of the luma plane. It steps rows by bytesPerRow rather than width, because
        // rows can carry padding.
        return int(picture.planeData(0)[15 * picture.bytesPerRow(0) + x]);
    };
    EXPECT_NEAR(blockValue(20), 235, 4);
    EXPECT_NEAR(blockValue(60), 20, 4);
}
