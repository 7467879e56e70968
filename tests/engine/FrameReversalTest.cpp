/*
 * Tests AVUtilities::reverseFrames on movies that fixtures or ffmpeg write into scratch folders.
 * The reverse helper starts a reversal and blocks on a promise that the first completion call
 * fulfils. It then waits 20 ms so that a second call would be counted, and gathers the asset or
 * failure reason, the reporting thread and the log text. Successful cases compare the decoded
 * output with expectedReversal: the source's pictures in reverse order, each at the source's own
 * timestamps. Failure cases check for one call, one fixed log line, no output file left behind,
 * and a detailed reason that reaches the caller.
 */
#include "AVUtilities/AVUtilities.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "media/AssetWriter.h"
#include "testing/DecodedPictures.h"
#include "testing/MediaFixtures.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace lumora;
using media::Time;
namespace fx = lumora::testing;

namespace {

// What one reversal reported, flattened so tests compare plain fields after the call.
struct Outcome {
    std::shared_ptr<media::Asset> asset;
    // What the caller was told on failure.
    std::string reason;
    // True when the completion ran on the thread that called reverse; successful runs expect
    // false.
    bool onCallerThread = false;
    // Completion calls counted up to the end of the 20 ms pause; 1 is expected.
    int calls = 0;
    // Log text written while the reversal ran, up to the moment it is read.
    std::string log;
};

Outcome reverse(const foundation::Url& source, const foundation::Url& output,
                AVUtilities::ReversalLimits limits = {}) {
    // Shared so the completion can still count a call that comes after this function returns.
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::promise<std::pair<AVUtilities::Outcome, std::thread::id>> reported;
    foundation::LogCapture capture;
    AVUtilities::reverseFrames(
        media::Asset::make(source), output,
        [&reported, calls](AVUtilities::Outcome reversed) {
            // Only the first call sets the promise, since a second set_value would throw; later
            // calls only raise the count.
            if (calls->fetch_add(1) == 0)
                reported.set_value({std::move(reversed), std::this_thread::get_id()});
        },
        limits);
    // Waits with no time limit for the first call.
    auto [reversed, thread] = reported.get_future().get();
    // A second call would come right after the first; give it the chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Outcome outcome;
    // Read after the first report and the pause, so lines logged before the report are included.
    outcome.log = capture.text();
    outcome.asset = reversed ? reversed.value() : nullptr;
    outcome.reason = reversed ? "" : reversed.error().description();
    outcome.onCallerThread = thread == std::this_thread::get_id();
    // Read after the pause, so a prompt second call shows as 2.
    outcome.calls = calls->load();
    return outcome;
}

// Writes the fixture as name inside folder; writeVideo gives nullopt on success, otherwise the
// expectation fails and the URL is still returned.
foundation::Url makeSource(const foundation::Url& folder, const std::string& name,
                           fx::VideoFixture fixture) {
    auto url = folder.appendingPathComponent(name);
    EXPECT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    return url;
}

// Three frames a tenth of a second apart, for the failures before any is
// read.
foundation::Url threeFrames(const foundation::Url& folder) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(3, 1, 10);
    return makeSource(folder, "source.mov", fixture);
}

// Output slot i should show source picture n-1-i at source time i. Example: times {0, 0.1, 0.3}
// give {(2, 0), (1, 0.1), (0, 0.3)}; offset shifts every index.
std::vector<fx::DecodedFrame> expectedReversal(const std::vector<Time>& times, int offset = 0) {
    std::vector<fx::DecodedFrame> frames;
    for (size_t i = 0; i < times.size(); ++i)
        frames.push_back({int(times.size() - 1 - i) + offset, times[i]});
    return frames;
}

// ASSERT on the count leaves the function at once, so the per-frame loop never indexes past the
// shorter list.
void expectFrames(const foundation::Url& url, const std::vector<fx::DecodedFrame>& expected) {
    auto frames = fx::readFrames(url);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, expected[i].index) << "frame " << i;
        EXPECT_EQ(frames[i].time, expected[i].time) << "frame " << i;
    }
}

} // namespace

TEST(FrameReversal, KeepsSourceTimesWithReversedPictures) {
    auto folder = fx::scratchFolder("reverse-abc");
    struct Case {
        const char* name;
        std::vector<Time> times;
    };
    // abc is 0, 0.1 and 0.3 s, an uneven gap; late-start begins at 0.2 s; one-frame has a single
    // picture.
    const Case cases[] = {
        {"abc", {Time::make(0, 600), Time::make(60, 600), Time::make(180, 600)}},
        {"late-start",
         {Time::make(120, 600), Time::make(150, 600), Time::make(240, 600), Time::make(300, 600)}},
        {"one-frame", {Time::make(7, 30)}},
    };
    for (const Case& c : cases) {
        fx::VideoFixture fixture;
        fixture.frameTimes = c.times;
        auto source = makeSource(folder, std::string(c.name) + ".mov", fixture);
        auto output = folder.appendingPathComponent(std::string(c.name) + "-out.mov");
        Outcome outcome = reverse(source, output);
        ASSERT_TRUE(outcome.asset) << c.name << ": " << outcome.log;
        EXPECT_EQ(outcome.calls, 1);
        // The completion is expected on a thread other than the caller's.
        EXPECT_FALSE(outcome.onCallerThread);
        EXPECT_EQ(outcome.asset->url(), output);
        expectFrames(output, expectedReversal(c.times));
        auto track = media::Asset::make(output)->tracks(media::MediaType::Video).at(0);
        // The reversed track starts where the source did, for example at 0.2 s for late-start, not
        // at zero.
        EXPECT_EQ(track->timeRange().start, c.times.front()) << c.name;
    }
}

TEST(FrameReversal, UsesTheLastVideoTrackAndDropsTheSound) {
    auto folder = fx::scratchFolder("reverse-tracks");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(5, 1, 10);
    // An extra video track comes first and a tone track is added. The output must hold only the
    // last video track, reversed, and no sound.
    fixture.extraVideoTrackFirst = true;
    fixture.withTone = true;
    auto source = makeSource(folder, "two.mov", fixture);
    auto output = folder.appendingPathComponent("two-out.mov");
    ASSERT_TRUE(reverse(source, output).asset);
    auto asset = media::Asset::make(output);
    EXPECT_EQ(asset->tracks(media::MediaType::Video).size(), 1u);
    EXPECT_TRUE(asset->tracks(media::MediaType::Audio).empty());
    expectFrames(output, expectedReversal(fixture.frameTimes));
}

TEST(FrameReversal, KeepsSizeAndMatrixAndWritesAMovieWhateverTheName) {
    auto folder = fx::scratchFolder("reverse-rotated");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(4, 1, 30);
    // Any matrix on the source must come through unchanged on the output track.
    fixture.transform = gfx::AffineTransform{0, 1, -1, 0, 90, 0};
    fixture.fileType = media::FileType::Mpeg4;
    auto source = makeSource(folder, "portrait.mp4", fixture);
    auto output = folder.appendingPathComponent("outputvideo.mp4");
    ASSERT_TRUE(reverse(source, output).asset);
    // Both names end in .mp4, yet the output's major brand must be "qt  ": the written type does
    // not follow the extension.
    EXPECT_EQ(fx::majorBrand(output), "qt  ");
    auto track = media::Asset::make(output)->tracks(media::MediaType::Video).at(0);
    // 160 by 90 is the fixture's picture size, the same size used for the spill unit below.
    EXPECT_EQ(track->naturalSize(), (gfx::Size{160, 90}));
    EXPECT_EQ(track->preferredTransform(), *fixture.transform);
    expectFrames(output, expectedReversal(fixture.frameTimes));
}

// Pictures pass through in the range they are coded in: the reversed movie
// declares the source's range and shows the source's colours.
TEST(FrameReversal, KeepsTheRangeAndColorsOfTheSource) {
    auto folder = fx::scratchFolder("reverse-range");
    for (bool videoRange : {true, false}) {
        SCOPED_TRACE(videoRange ? "video range" : "full range");
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(6, 1, 30);
        fixture.videoRange = videoRange;
        fixture.bitRate = 2000000;
        auto source = makeSource(folder, videoRange ? "tv.mov" : "pc.mov", fixture);
        auto output = folder.appendingPathComponent(videoRange ? "tv-out.mov" : "pc-out.mov");
        ASSERT_TRUE(reverse(source, output).asset);
        auto tags = fx::videoColorTags(output);
        ASSERT_TRUE(tags);
        // "tv" marks video range and "pc" full range, as the tags are read back.
        EXPECT_EQ(tags->range, videoRange ? "tv" : "pc");
        expectFrames(output, expectedReversal(fixture.frameTimes));

        auto before = fx::readPictures(source);
        auto after = fx::readPictures(output);
        ASSERT_EQ(before.size(), after.size());
        // Output picture i must show source picture n-1-i; green values are compared at two points
        // within 3.
        for (size_t i = 0; i < after.size(); ++i) {
            const auto& shown = *after[i].picture;
            const auto& original = *before[before.size() - 1 - i].picture;
            // The centres of the pattern's first two blocks, one lit on odd frames.
            for (int x : {20, 60}) {
                EXPECT_NEAR(fx::pixelAt(shown, x, 15).g, fx::pixelAt(original, x, 15).g, 3)
                    << "frame " << i << " x " << x;
            }
        }
    }
}

TEST(FrameReversal, ReversesAcrossGroupsOfPicturesExactly) {
    auto folder = fx::scratchFolder("reverse-gop");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(48, 1, 24, 2);
    // 48 pictures with a key frame every 12 give 4 groups of pictures to reverse across.
    fixture.keyFrameInterval = 12;
    auto source = makeSource(folder, "gop.mov", fixture);
    // Spill room for 5 pictures splits every group into several passes;
    // the default holds whole groups.
    size_t frameBytes =
        media::PixelBuffer::make(160, 90, media::PixelFormat::NV12FullRange)->byteSize();
    // One run with room for 5 pictures and one with the default limit must both give the exact
    // reversal.
    for (size_t spillBytes : {5 * frameBytes, AVUtilities::ReversalLimits{}.spillBytes}) {
        // The limit is part of the name, so the two runs write separate files.
        auto output = folder.appendingPathComponent("gop-" + std::to_string(spillBytes) + ".mov");
        ASSERT_TRUE(reverse(source, output, {spillBytes}).asset);
        expectFrames(output, expectedReversal(fixture.frameTimes));
    }
}

TEST(FrameReversal, BadInputFailsWithALogLineAndNoResult) {
    auto folder = fx::scratchFolder("reverse-bad");
    auto empty = folder.appendingPathComponent("empty.mp4");
    std::ofstream(empty.path()).close();
    auto text = folder.appendingPathComponent("text.mp4");
    std::ofstream(text.path()) << "not a video at all\n";
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    auto whole = makeSource(folder, "whole.mov", fixture);
    auto truncated = folder.appendingPathComponent("truncated.mov");
    std::filesystem::copy_file(whole.path(), truncated.path());
    // Cut to half the size of a valid ten-picture movie.
    std::filesystem::resize_file(truncated.path(), std::filesystem::file_size(whole.path()) / 2);

    auto soundOnly = folder.appendingPathComponent("sound.m4a");
    {
        auto writer = media::AssetWriter::make(soundOnly, media::FileType::AppleM4A).value();
        media::AudioOutputSettings settings;
        settings.channelCount = 1;
        auto input = media::AssetWriterInput::makeAudio(settings);
        writer->addInput(input);
        ASSERT_TRUE(writer->startWriting());
        writer->startSession(Time::zero());
        // 4410 silent float samples at 44100 Hz, 0.1 s of mono sound, so the file opens but has no
        // video track.
        std::vector<std::vector<uint8_t>> planes(1, std::vector<uint8_t>(4410 * 4, 0));
        input->appendSampleBuffer(media::SampleBuffer::makeAudio(
            {44100, 1, media::SampleFormat::Float32, true}, planes, 4410, Time::zero()));
        std::promise<void> done;
        // finishWriting completes asynchronously; the promise holds the block until it has, before
        // the status is checked.
        writer->finishWriting([&] { done.set_value(); });
        done.get_future().wait();
        ASSERT_EQ(writer->status(), media::AssetWriter::Status::Completed);
    }

    struct Case {
        foundation::Url source;
        std::string line;
    };
    // Every unreadable source gives the same reader line; only the audio-only file gets the track
    // line.
    const Case cases[] = {
        {empty, "could not initialize reader.\n"},
        {text, "could not initialize reader.\n"},
        {truncated, "could not initialize reader.\n"},
        {soundOnly, "could not retrieve the video track.\n"},
    };
    for (const Case& c : cases) {
        auto output = folder.appendingPathComponent("out-" + c.source.lastPathComponent() + ".mov");
        Outcome outcome = reverse(c.source, output);
        EXPECT_FALSE(outcome.asset) << c.source.path();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.log, c.line) << c.source.path();
        // A failure must leave no output file behind.
        EXPECT_FALSE(std::filesystem::exists(output.path())) << c.source.path();
    }
}

TEST(FrameReversal, AnExistingOutputIsLeftAloneAndReported) {
    auto folder = fx::scratchFolder("reverse-existing");
    auto source = threeFrames(folder);
    auto output = folder.appendingPathComponent("outputvideo.mp4");
    // The existing file must survive byte for byte, and the log names it.
    std::ofstream(output.path()) << "earlier result";
    Outcome outcome = reverse(source, output);
    EXPECT_FALSE(outcome.asset);
    EXPECT_EQ(outcome.log, "The file \"outputvideo.mp4\" already exists.\n");
    std::ifstream kept(output.path());
    std::string content((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(content, "earlier result");
}

TEST(FrameReversal, AScratchFileThatCannotGrowFailsInsteadOfDroppingFrames) {
    auto folder = fx::scratchFolder("reverse-full-disk");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(12, 1, 10);
    auto source = makeSource(folder, "source.mov", fixture);
    auto output = folder.appendingPathComponent("out.mov");

    // Files of this process may not grow past 100 kB: room for a few
    // decoded pictures, as on a nearly full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail instead of ending the process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, to 100000 bytes; the hard limit is untouched, so the saved soft
    // limit can be set back.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome outcome = reverse(source, output);
    // Put back before any check, so later tests in this process can write large files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.asset);
    EXPECT_EQ(outcome.calls, 1);
    // The run fails with this line rather than writing a movie with pictures missing.
    EXPECT_EQ(outcome.log, "could not keep the decoded frames in a scratch file.\n");
    EXPECT_FALSE(std::filesystem::exists(output.path()));
}

// A picture stamped 45 minutes into a second of video is left out rather
// than stretching the movie to 45 minutes.
TEST(FrameReversal, LeavesOutAPictureStampedFarFromTheRest) {
    auto folder = fx::scratchFolder("reverse-stray");
    auto plain = folder.appendingPathComponent("plain.mp4");
    auto stray = folder.appendingPathComponent("stray.mp4");
    // Makes a 1.24 s test pattern at 25 fps, 31 pictures with no B-frames. It then copies it,
    // restamping picture 20 to 2684.99 s, close to 45 minutes. The && runs the copy only if the
    // first command succeeded.
    std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
        "-i testsrc=s=160x90:d=1.24:r=25 -c:v libx264 -bf 0 \"" +
        plain.path() + "\" && ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" +
        plain.path() + "\" -c copy -bsf:v \"setts=pts=if(eq(N\\,20)\\,2684.99/TB\\,PTS)\" \"" +
        stray.path() + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);

    auto output = folder.appendingPathComponent("stray-out.mov");
    Outcome outcome = reverse(stray, output);
    ASSERT_TRUE(outcome.asset) << outcome.log;
    EXPECT_NE(outcome.log.find("Left out 1 frame"), std::string::npos) << outcome.log;
    auto reversed = media::Asset::make(output);
    // Under 1.5 s shows the stray stamp did not stretch the duration.
    EXPECT_LT(reversed->duration().seconds(), 1.5);
    // 31 pictures less the stray one; the odd undecodable picture may go too.
    EXPECT_GE(fx::readFrames(output).size(), 29u);
    EXPECT_LE(fx::readFrames(output).size(), 30u);
}

// A long pause inside the run of pictures is the video's own and stays.
// Over 40 s the source's data rate falls to a few hundred bits a second,
// which the writer must still accept.
TEST(FrameReversal, KeepsALongPauseBetweenPictures) {
    auto folder = fx::scratchFolder("reverse-pause");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(12, 1, 12);
    // Twelve pictures a twelfth of a second apart, then one more at 41 s.
    fixture.frameTimes.push_back(Time::make(41, 1));
    auto source = makeSource(folder, "pause.mov", fixture);
    auto output = folder.appendingPathComponent("pause-out.mov");
    Outcome outcome = reverse(source, output);
    ASSERT_TRUE(outcome.asset) << outcome.log;
    // Nothing is left out: this 41 s gap is kept, unlike the stray stamp in the previous test.
    EXPECT_EQ(outcome.log.find("Left out"), std::string::npos) << outcome.log;
    expectFrames(output, expectedReversal(fixture.frameTimes));
}

// What lies behind "could not initialize reader." reaches the caller: the
// line alone does not tell a missing file from a folder.
TEST(FrameReversal, AFailureCarriesItsReasonToTheCaller) {
    auto folder = fx::scratchFolder("reverse-reason");
    auto empty = folder.appendingPathComponent("empty.mp4");
    std::ofstream(empty.path()).close();
    auto fifo = folder.appendingPathComponent("fifo.mp4");
    // A named pipe exists in the folder but is not a regular file.
    ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
    auto directory = folder.appendingPathComponent("folder.mp4");
    std::filesystem::create_directory(directory.path());
    struct Case {
        foundation::Url source;
        std::string reason;
    };
    // Each reason phrase must appear in the description handed to the caller.
    const Case cases[] = {
        {folder.appendingPathComponent("missing.mp4"), "does not exist"},
        {fifo, "is not a regular file"},
        {directory, "is not a regular file"},
        {empty, "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.lastPathComponent());
        std::promise<AVUtilities::Outcome> reported;
        foundation::LogCapture capture;
        AVUtilities::reverseFrames(
            media::Asset::make(c.source),
            folder.appendingPathComponent("out-" + c.source.lastPathComponent() + ".mov"),
            [&reported](AVUtilities::Outcome outcome) { reported.set_value(std::move(outcome)); });
        // Waits with no time limit for the completion's single set_value.
        auto outcome = reported.get_future().get();
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().description().find(c.reason), std::string::npos)
            << outcome.error().description();
        // The reason must not reach the log, which keeps only its fixed line.
        EXPECT_EQ(capture.text().find(c.reason), std::string::npos)
            << "the logged line is as it was";
    }
}

// With no folder to keep the pictures in, the caller learns which folder
// and why; the logged line is as it was.
TEST(FrameReversal, AScratchFileThatCannotBeMadeCarriesItsReasonToTheCaller) {
    auto folder = fx::scratchFolder("reverse-no-scratch");
    auto source = threeFrames(folder);
    auto missing = folder.appendingPathComponent("missing");
    const char* saved = std::getenv("TMPDIR");
    std::optional<std::string> tmpdir = saved ? std::optional<std::string>(saved) : std::nullopt;
    // TMPDIR names a folder that does not exist, and the output's folder is missing too.
    setenv("TMPDIR", folder.appendingPathComponent("missing-too").path().c_str(), 1);
    Outcome outcome = reverse(source, missing.appendingPathComponent("out.mov"));
    if (tmpdir)
        setenv("TMPDIR", tmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_FALSE(outcome.asset);
    // rfind from position 0 is a starts-with test: the message must begin with the fixed line,
    // then the output folder's path.
    EXPECT_EQ(outcome.reason.rfind("could not make a scratch file for the frames. No scratch "
                                   "file could be made in " +
                                       missing.path(),
                                   0),
              0u)
        << outcome.reason;
    // The message ends with the system's text for a missing path.
    EXPECT_TRUE(outcome.reason.ends_with(": No such file or directory.")) << outcome.reason;
    EXPECT_EQ(outcome.log, "could not make a scratch file for the frames.\n");
}
