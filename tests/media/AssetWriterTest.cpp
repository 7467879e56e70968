/*
 * Tests writing movies. Some tests go through the writeVideo fixture helper. Others drive an
 * AssetWriter by hand in the order make, addInput, adaptor, startWriting, startSession, then wait
 * and append, markAsFinished and finishWriting. Files are read back with readFrames so that index
 * stamps and times can be compared with what was written. finishWriting reports through a
 * callback, so tests block on a std::promise until it fires before checking status.
 */
#include "media/AssetWriter.h"

#include "EdgePattern.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "testing/MediaFixtures.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace lumora;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Projects decoded frames onto their stamped indices for whole-vector comparison.
std::vector<int> indices(const std::vector<fx::DecodedFrame>& frames) {
    std::vector<int> result;
    for (const auto& frame : frames)
        result.push_back(frame.index);
    return result;
}

// Projects decoded frames onto their presentation times.
std::vector<Time> times(const std::vector<fx::DecodedFrame>& frames) {
    std::vector<Time> result;
    for (const auto& frame : frames)
        result.push_back(frame.time);
    return result;
}

// A 160x90 video setting. Leaving bitRate empty leaves averageBitRate unset.
media::VideoOutputSettings smallVideo(std::optional<float> bitRate = std::nullopt) {
    media::VideoOutputSettings settings;
    settings.width = 160;
    settings.height = 90;
    settings.averageBitRate = bitRate;
    return settings;
}

// A writer of one small video track, writing from a session at zero.
struct SmallVideoWriter {
    // value() assumes the writer was made. The adaptor is made after the input is added. Because a
    // constructor cannot use ASSERT, the startWriting result is kept in `started` for the test to
    // assert on.
    explicit SmallVideoWriter(const foundation::Url& url)
        : writer(media::AssetWriter::make(url, media::FileType::QuickTimeMovie).value()),
          input(media::AssetWriterInput::makeVideo(smallVideo())) {
        writer->addInput(input);
        adaptor = media::AssetWriterInputPixelBufferAdaptor::make(input);
        started = writer->startWriting();
        writer->startSession(Time::zero());
    }

    // Appends `count` index-stamped pictures, 30 a second from zero.
    void appendPictures(int count) const {
        // Each append first waits for the input to accept more. A failed ASSERT here only returns
        // from this void function, so callers wrap it in ASSERT_NO_FATAL_FAILURE. Picture 3, for
        // example, lands at 3/30 s.
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(input->waitUntilReadyForMoreMediaData());
            auto picture = media::PixelBuffer::make(160, 90, media::PixelFormat::BGRA);
            fx::drawFrameIndex(*picture, i);
            ASSERT_TRUE(adaptor->appendPixelBuffer(picture, Time::make(i, 30)));
        }
    }

    std::shared_ptr<media::AssetWriter> writer;
    std::shared_ptr<media::AssetWriterInput> input;
    std::shared_ptr<media::AssetWriterInputPixelBufferAdaptor> adaptor;
    bool started = false;
};

} // namespace

// Irregular gaps, down to 271/600 s just 1/600 after the previous frame, must come back exactly,
// and the track must start at 60/600.
TEST(AssetWriter, KeepsIrregularFrameTimesExactly) {
    auto folder = fx::scratchFolder("writer-times");
    fx::VideoFixture fixture;
    fixture.frameTimes = {Time::make(60, 600), Time::make(120, 600), Time::make(240, 600),
                          Time::make(270, 600), Time::make(271, 600)};
    auto url = folder.appendingPathComponent("times.mov");
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);

    auto frames = fx::readFrames(url);
    EXPECT_EQ(indices(frames), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(times(frames), fixture.frameTimes);
    auto asset = media::Asset::make(url);
    auto track = asset->tracks(media::MediaType::Video).at(0);
    EXPECT_EQ(track->timeRange().start, Time::make(60, 600));
    EXPECT_EQ(track->naturalSize(), (gfx::Size{160, 90}));
    EXPECT_GT(track->estimatedDataRate(), 0);
}

// Bytes over duration gets this low for a few pictures far apart; the
// encoder must still open and keep the pictures legible.
TEST(AssetWriter, ATinyAverageRateStillWritesLegiblePictures) {
    auto folder = fx::scratchFolder("writer-low-rate");
    for (float rate : {1.0f, 318.0f, 999.0f, 1500.0f}) {
        SCOPED_TRACE(rate);
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(3, 1, 12);
        fixture.bitRate = rate;
        auto url = folder.appendingPathComponent("rate" + std::to_string(int(rate)) + ".mov");
        ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
        EXPECT_EQ(indices(fx::readFrames(url)), (std::vector<int>{0, 1, 2}));
    }
}

// Each file's extension contradicts its declared type. The major brand and a normal read-back must
// follow the type.
TEST(AssetWriter, ContainerFollowsTheDeclaredTypeNotTheName) {
    auto folder = fx::scratchFolder("writer-types");
    struct Case {
        media::FileType type;
        const char* name;
        const char* brand;
    };
    const Case cases[] = {
        {media::FileType::QuickTimeMovie, "movie.mp4", "qt  "},
        {media::FileType::Mpeg4, "movie.mov", "isom"},
    };
    for (const Case& c : cases) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(3, 1, 30);
        fixture.fileType = c.type;
        auto url = folder.appendingPathComponent(c.name);
        ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt) << c.name;
        EXPECT_EQ(fx::majorBrand(url), c.brand) << c.name;
        EXPECT_EQ(indices(fx::readFrames(url)), (std::vector<int>{0, 1, 2}));
    }
}

TEST(AssetWriter, WritesTheTransformAsTheTrackMatrix) {
    auto folder = fx::scratchFolder("writer-rotation");
    // Quarter and half turns in a, b, c, d, tx, ty form. In the first, x' = -y + 90 and y' = x, so
    // a 160x90 picture lands inside 90x160. The natural size must still stay 160x90.
    const gfx::AffineTransform turns[] = {
        {0, 1, -1, 0, 90, 0}, {0, -1, 1, 0, 0, 160}, {-1, 0, 0, -1, 160, 90}};
    int n = 0;
    for (const auto& turn : turns) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(2, 1, 30);
        fixture.transform = turn;
        auto url = folder.appendingPathComponent("turn" + std::to_string(n++) + ".mov");
        ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
        auto track = media::Asset::make(url)->tracks(media::MediaType::Video).at(0);
        EXPECT_EQ(track->preferredTransform(), turn);
        EXPECT_EQ(track->naturalSize(), (gfx::Size{160, 90}));
    }
}

TEST(AssetWriter, TracksComeBackInFileOrderWithTheirSound) {
    auto folder = fx::scratchFolder("writer-tracks");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(4, 1, 10);
    // The extra track is written first with indices from 1000, so readFrames track 0 must be that
    // track and track 1 the main one.
    fixture.extraVideoTrackFirst = true;
    fixture.withTone = true;
    auto url = folder.appendingPathComponent("tracks.mov");
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    auto asset = media::Asset::make(url);
    auto video = asset->tracks(media::MediaType::Video);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_LT(video[0]->trackId(), video[1]->trackId());
    EXPECT_EQ(indices(fx::readFrames(url, 0)), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(indices(fx::readFrames(url, 1)), (std::vector<int>{0, 1, 2, 3}));
    auto audio = asset->tracks(media::MediaType::Audio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]->sampleRate(), 44100);
    EXPECT_EQ(audio[0]->channelCount(), 1);
    EXPECT_EQ(audio[0]->codecName(), "aac");
    EXPECT_GE(asset->duration(), Time::make(4, 10));
}

TEST(AssetWriter, NetworkOptimisedMovieHasItsHeaderFirst) {
    auto folder = fx::scratchFolder("writer-faststart");
    auto url = folder.appendingPathComponent("fast.mp4");
    auto writer = media::AssetWriter::make(url, media::FileType::Mpeg4).value();
    // Asks for the header before the media data, which the byte search for moov and mdat below
    // checks.
    writer->setShouldOptimizeForNetworkUse(true);
    auto input = media::AssetWriterInput::makeVideo(smallVideo(200000));
    writer->addInput(input);
    auto adaptor = media::AssetWriterInputPixelBufferAdaptor::make(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(Time::zero());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(input->waitUntilReadyForMoreMediaData());
        auto picture = media::PixelBuffer::make(160, 90, media::PixelFormat::BGRA);
        fx::drawFrameIndex(*picture, i);
        ASSERT_TRUE(adaptor->appendPixelBuffer(picture, Time::make(i, 30)));
    }
    input->markAsFinished();
    std::promise<std::thread::id> reported;
    writer->finishWriting([&] { reported.set_value(std::this_thread::get_id()); });
    // get() blocks until the callback has run. The callback must have run on a thread other than
    // this one.
    EXPECT_NE(reported.get_future().get(), std::this_thread::get_id());
    ASSERT_EQ(writer->status(), media::AssetWriter::Status::Completed);

    std::ifstream file(url.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    EXPECT_EQ(indices(fx::readFrames(url)), (std::vector<int>{0, 1, 2}));
}

// make must fail for an existing file, with "already exists" in the message, and for a path whose
// folder is missing.
TEST(AssetWriter, NeverOverwritesAFileAndReportsAnEmptySession) {
    auto folder = fx::scratchFolder("writer-refusals");
    auto existing = folder.appendingPathComponent("there.mov");
    std::ofstream(existing.path()) << "keep me";
    auto refused = media::AssetWriter::make(existing, media::FileType::QuickTimeMovie);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description().find("already exists"), std::string::npos);
    EXPECT_FALSE(media::AssetWriter::make(folder.appendingPathComponent("no/such/folder.mov"),
                                          media::FileType::QuickTimeMovie)
                     .ok());

    auto writer = media::AssetWriter::make(folder.appendingPathComponent("empty.mov"),
                                           media::FileType::QuickTimeMovie)
                      .value();
    // No sample is appended and the input is never marked finished, yet finishWriting must still
    // call back, leave the writer Failed and set an error.
    writer->addInput(media::AssetWriterInput::makeVideo(smallVideo()));
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(Time::zero());
    std::promise<void> done;
    writer->finishWriting([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(writer->status(), media::AssetWriter::Status::Failed);
    EXPECT_TRUE(writer->error().has_value());
}

TEST(AssetWriter, OddPictureSizesArePaddedWithEveryEdgeKeptInPlace) {
    auto folder = fx::scratchFolder("writer-odd-sizes");
    struct Case {
        int width;
        int height;
        media::PixelFormat format;
    };
    // Odd width, odd height and both, including an NV12 source with odd width, against an even
    // 160x90 control.
    const Case cases[] = {
        {161, 91, media::PixelFormat::BGRA},
        {160, 91, media::PixelFormat::BGRA},
        {161, 90, media::PixelFormat::NV12FullRange},
        {160, 90, media::PixelFormat::BGRA},
    };
    for (const Case& c : cases) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        auto url = folder.appendingPathComponent(name + ".mov");
        auto writer = media::AssetWriter::make(url, media::FileType::QuickTimeMovie).value();
        media::VideoOutputSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.averageBitRate = 400000;
        auto input = media::AssetWriterInput::makeVideo(settings);
        writer->addInput(input);
        auto adaptor = media::AssetWriterInputPixelBufferAdaptor::make(input);
        ASSERT_TRUE(writer->startWriting());
        writer->startSession(Time::zero());
        auto picture = fx::edgePatternPicture(c.width, c.height, c.format);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(input->waitUntilReadyForMoreMediaData()) << name;
            ASSERT_TRUE(adaptor->appendPixelBuffer(picture, Time::make(i, 30))) << name;
        }
        input->markAsFinished();
        std::promise<void> done;
        writer->finishWriting([&] { done.set_value(); });
        done.get_future().wait();
        ASSERT_EQ(writer->status(), media::AssetWriter::Status::Completed) << name;
        // Placed after the status check, so the trace tags only the edge-pattern check.
        SCOPED_TRACE(name);
        fx::expectEdgePatternKept(fx::firstLuma(url), c.width, c.height);
    }
}

// Four ways the writer can be unable to go on. In each, waitUntilReadyForMoreMediaData must return
// false instead of blocking.
TEST(AssetWriter, WaitingForRoomEndsWhenWritingCannotGoOn) {
    auto folder = fx::scratchFolder("writer-wait");
    struct Case {
        const char* name;
        bool start;
        std::function<void(media::AssetWriter&, media::AssetWriterInput&)> stop;
    };
    const Case cases[] = {
        {"never started", false, [](media::AssetWriter&, media::AssetWriterInput&) {}},
        {"input finished", true,
         [](media::AssetWriter&, media::AssetWriterInput& input) { input.markAsFinished(); }},
        {"cancelled", true,
         [](media::AssetWriter& writer, media::AssetWriterInput&) { writer.cancelWriting(); }},
        {"finishing", true,
         [](media::AssetWriter& writer, media::AssetWriterInput&) { writer.finishWriting({}); }},
    };
    for (const Case& c : cases) {
        auto writer =
            media::AssetWriter::make(folder.appendingPathComponent(std::string(c.name) + ".mov"),
                                     media::FileType::QuickTimeMovie)
                .value();
        auto input = media::AssetWriterInput::makeVideo(smallVideo());
        writer->addInput(input);
        if (c.start) {
            ASSERT_TRUE(writer->startWriting());
            writer->startSession(Time::zero());
            EXPECT_TRUE(input->waitUntilReadyForMoreMediaData()) << c.name;
        }
        c.stop(*writer, *input);
        EXPECT_FALSE(input->waitUntilReadyForMoreMediaData()) << c.name;
        // Cleanup for every case. For "cancelled" this is a second cancel.
        writer->cancelWriting();
    }
}

// With a single picture the writer cannot yet tell the frame rate and waits
// for more; the end of its input, or the finish, is what lets it go on.
TEST(AssetWriter, FinishesWhenItsInputEndsBeforeItCouldOpen) {
    auto folder = fx::scratchFolder("writer-early-end");
    struct Case {
        const char* name;
        int pictures;
        bool markFinished;
        media::AssetWriter::Status status;
    };
    using Status = media::AssetWriter::Status;
    // One picture must complete whether the input ends or only the finish arrives. No picture must
    // fail.
    const Case cases[] = {{"one picture, input finished", 1, true, Status::Completed},
                          {"one picture, then the finish", 1, false, Status::Completed},
                          {"no picture, input finished", 0, true, Status::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = folder.appendingPathComponent(std::string(c.name) + ".mov");
        SmallVideoWriter video(url);
        ASSERT_TRUE(video.started);
        ASSERT_NO_FATAL_FAILURE(video.appendPictures(c.pictures));
        if (c.markFinished)
            video.input->markAsFinished();
        std::promise<void> done;
        video.writer->finishWriting([&] { done.set_value(); });
        done.get_future().wait();
        EXPECT_EQ(video.writer->status(), c.status);
        if (c.status == Status::Completed) {
            EXPECT_EQ(indices(fx::readFrames(url)), (std::vector<int>{0}));
        }
    }
}

// Pictures in the range they are coded in pass through unchanged; asked in
// the other range, they are converted (luma 235 is white in video range).
TEST(AssetWriter, EncodesInTheAskedRangeAndReadsBackInEither) {
    auto folder = fx::scratchFolder("writer-range");
    struct Case {
        const char* name;
        bool videoRange;
        media::PixelFormat readAs;
        int bright, dark; // luma of the index pattern's two levels
    };
    // Expected levels follow the video-range mapping 16 + v*219/255 and its inverse. 235 and 20
    // read as full give 255 and 5. Read as video, they give 218 and 33.
    const Case cases[] = {
        {"video range read as coded", true, media::PixelFormat::NV12VideoRange, 235, 20},
        {"video range read as full", true, media::PixelFormat::NV12FullRange, 255, 5},
        {"full range read as coded", false, media::PixelFormat::NV12FullRange, 235, 20},
        {"full range read as video", false, media::PixelFormat::NV12VideoRange, 218, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(3, 1, 30);
        fixture.videoRange = c.videoRange;
        fixture.bitRate = 2000000;
        auto url = folder.appendingPathComponent(std::string(c.name) + ".mov");
        ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
        auto asset = media::Asset::make(url);
        auto track = asset->tracks(media::MediaType::Video).at(0);
        EXPECT_EQ(track->hasFullRangePictures(), !c.videoRange);

        auto reader = media::AssetReader::make(asset);
        ASSERT_TRUE(reader);
        media::ReaderOutputSettings settings;
        settings.pixelFormat = c.readAs;
        auto output = media::AssetReaderTrackOutput::make(track, settings);
        reader.value()->addOutput(output);
        ASSERT_TRUE(reader.value()->startReading());
        // Frame 1 lights the pattern's top-left block and leaves the next dark.
        output->copyNextSampleBuffer();
        auto sample = output->copyNextSampleBuffer();
        ASSERT_TRUE(sample && sample->imageBuffer());
        const media::PixelBuffer& picture = *sample->imageBuffer();
        EXPECT_EQ(picture.pixelFormat(), c.readAs);
        EXPECT_EQ(fx::readFrameIndex(picture), 1);
        // Averages 200 luma values over rows 10 to 19 and 20 columns starting 10 pixels past x0.
        // Strides by bytesPerRow for padded rows.
        auto blockAverage = [&picture](int x0) {
            long sum = 0, count = 0;
            for (int y = 10; y < 20; ++y)
                for (int x = x0 + 10; x < x0 + 30; ++x, ++count)
                    sum += picture.planeData(0)[size_t(y) * picture.bytesPerRow(0) + size_t(x)];
            return int(sum / count);
        };
        int hi = blockAverage(0), lo = blockAverage(40);
        EXPECT_NEAR(hi, c.bright, 2);
        EXPECT_NEAR(lo, c.dark, 2);
    }
}

// A caller that gives up on a writer goes on to report or to exit: by then
// the writer's thread has stopped and nothing it wrote is left, hidden or not.
TEST(AssetWriter, CancellingReturnsOnceTheUnfinishedFileIsGone) {
    auto folder = fx::scratchFolder("writer-cancel");
    for (int pictures : {0, 8}) {
        SCOPED_TRACE(pictures);
        auto url = folder.appendingPathComponent("cancelled" + std::to_string(pictures) + ".mov");
        SmallVideoWriter video(url);
        ASSERT_TRUE(video.started);
        ASSERT_NO_FATAL_FAILURE(video.appendPictures(pictures));
        video.writer->cancelWriting();
        EXPECT_EQ(video.writer->status(), media::AssetWriter::Status::Cancelled);
        // The folder is this test's own, so it must hold nothing at all after each cancel,
        // including files from the earlier iteration.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}
