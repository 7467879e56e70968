/*
 * Tests mergeVideoAndAudio, which joins a picture file and a sound file and passes a Result
 * holding the merged movie's URL to a callback. mergeAndWait blocks on a promise until that
 * callback fires and records its outcome and the thread it ran on. Each test then inspects the
 * output with the testing fixtures: box order, brand, tracks, durations, frames and decoded sound.
 * The Recombination fixture writes its inputs into EngineTest's scratch folder, while the output
 * is expected at Documents/newVideo.mp4 in the home directory. The failure tests check the log,
 * and check that an existing newVideo.mp4 is neither replaced nor joined by leftover files.
 */
#include "engine/Recombination.h"

#include "EngineTestFolders.h"
#include "engine/CompositionExport.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/ExportSession.h"
#include "testing/MediaFixtures.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace lumora;
using media::MediaType;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Outcome of one merge callback; mergeAndWait sets exactly one of error and url. onCallerThread is
// true when the callback ran on the thread that started the merge. The tests expect false after a
// real export and true for the early missing-track failure.
struct Merged {
    std::optional<foundation::Error> error;
    std::optional<foundation::Url> url;
    bool onCallerThread = false;
};

// done can be captured by reference because get() keeps this frame alive until set_value has run.
// The false argument is the flag that AFlippedVideoIsMirroredWithinItsWidth sets to true.
Merged mergeAndWait(const foundation::Url& video, const foundation::Url& audio) {
    std::promise<Merged> done;
    auto caller = std::this_thread::get_id();
    mergeVideoAndAudio(video, audio, false,
                       [&done, caller](foundation::Result<foundation::Url> merged) {
                           // A Result converts to true on success, so a success yields {nullopt,
                           // url, ...} and a failure yields {error, nullopt, ...}.
                           done.set_value({merged ? std::nullopt : std::optional(merged.error()),
                                           merged ? std::optional(merged.value()) : std::nullopt,
                                           std::this_thread::get_id() == caller});
                       });
    return done.get_future().get();
}

// The path is built by hand from the home directory rather than taken from documentsDirectory(),
// so the tests pin the literal location Documents/newVideo.mp4.
foundation::Url newVideo() {
    auto& files = foundation::FileManager::defaultManager();
    files.documentsDirectory(); // made on first use
    return foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/newVideo.mp4");
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string contents(const foundation::Url& url) {
    std::ifstream in(url.path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts direct entries of any kind, without recursing; directory_iterator throws if the folder
// does not exist.
size_t filesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

class Recombination : public EngineTest {
protected:
    // Writes the fixture under the scratch folder. A truthy result from writeVideo marks a failed
    // write and fails the test without stopping it.
    foundation::Url video(const char* name, fx::VideoFixture fixture) {
        auto url = scratch(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }
    // With the default ten frames the picture lasts 1.0 s, the length most tests expect of the
    // result.
    static fx::VideoFixture pictureOnly(int frames = 10) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(frames, 1, 10);
        return fixture;
    }
    // Every call writes to the same song.m4a at 44100 Hz, so a later call replaces an earlier
    // song.
    foundation::Url song(double seconds) {
        auto url = scratch("song.m4a");
        EXPECT_TRUE(fx::writeM4a(url, 44100, fx::makeTone(2, 44100, seconds, 660, 0.5)));
        return url;
    }
};

// A 1 s silent picture with a 3 s song: the song is cut to about 1 s, and the callback must come
// from another thread.
TEST_F(Recombination, CutsTheSongToTheVideosLengthInNewVideoMp4) {
    auto merged = mergeAndWait(video("clip.mov", pictureOnly()), song(3.0));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    EXPECT_FALSE(merged.error);
    EXPECT_FALSE(merged.onCallerThread);
    EXPECT_EQ(merged.url->path(), newVideo().path());

    auto boxes = fx::topLevelBoxes(*merged.url);
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    EXPECT_TRUE(moov < std::find(boxes.begin(), boxes.end(), "mdat")); // network-optimised
    // The major brand must not be QuickTime's, so the result is written as an MP4 rather than as a
    // movie.
    EXPECT_NE(fx::majorBrand(*merged.url), "qt  ");

    auto result = media::Asset::make(*merged.url);
    ASSERT_EQ(result->tracks(MediaType::Video).size(), 1u);
    auto audio = result->tracks(MediaType::Audio);
    ASSERT_EQ(audio.size(), 1u); // the video had no sound: that track stays empty
    EXPECT_NEAR(audio[0]->timeRange().duration.seconds(), 1.0, 0.03);
    EXPECT_NEAR(result->duration().seconds(), 1.0, 0.03);
    EXPECT_EQ(fx::readFrames(*merged.url).size(), 10u);
    auto decoded = fx::decodeAudio(*merged.url);
    ASSERT_TRUE(decoded);
    // 4410 samples is a tenth of a second at 44100 Hz. A level above 0.2 in the first window shows
    // the song plays from the very start.
    EXPECT_GT(fx::windowLevels(decoded->channels[0], 4410).front(), 0.2);
}

// The picture is copied unchanged; its last frame keeps its duration, so
// the movie lasts as long as the picture, not one frame less.
TEST_F(Recombination, APictureWithALongerSoundLastsThePicturesLengthExactly) {
    auto fixture = pictureOnly(30);
    // Thirty frames a thirtieth of a second apart make exactly 1.0 s, so the checks below use
    // exact equality rather than a tolerance.
    fixture.frameTimes = fx::regularTimes(30, 1, 30);
    auto clip = video("thirty.mov", fixture);
    auto merged = mergeAndWait(clip, song(3.0));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    auto result = media::Asset::make(*merged.url);
    auto pictures = result->tracks(MediaType::Video);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->timeRange().duration.seconds(), 1.0);
    EXPECT_EQ(result->duration().seconds(), 1.0);
    EXPECT_EQ(fx::readFrames(*merged.url).size(), 30u);
}

TEST_F(Recombination, KeepsTheVideosOwnSoundAsASecondTrackAndItsRotation) {
    auto fixture = pictureOnly();
    fixture.withTone = true;
    // A quarter-turn rotation with a translation; it must reach the output track unchanged.
    fixture.transform = gfx::AffineTransform{0, 1, -1, 0, 90, 0};
    auto merged = mergeAndWait(video("portrait.mov", fixture), song(2.0));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    auto result = media::Asset::make(*merged.url);
    auto pictures = result->tracks(MediaType::Video);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->preferredTransform(), *fixture.transform);
    // The natural size stays the unrotated 160-pixel width, so the rotation is carried as the
    // track's transform, not applied to the pixels.
    EXPECT_EQ(pictures[0]->naturalSize().width, 160);
    // One audio track holds the video's own tone and the other holds the song.
    EXPECT_EQ(result->tracks(MediaType::Audio).size(), 2u);
}

TEST_F(Recombination, ACompletedExportReplacesAnOlderNewVideoMp4) {
    // Any bytes already at newVideo.mp4 must be overwritten by a successful merge.
    ASSERT_TRUE(fx::writeBytes(newVideo(), "the previous working video"));
    auto merged = mergeAndWait(video("clip.mov", pictureOnly(5)), song(1.0));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    EXPECT_EQ(fx::readFrames(newVideo()).size(), 5u);
    EXPECT_EQ(filesIn(newVideo().deletingLastPathComponent().path()), 1u); // nothing left beside
}

TEST_F(Recombination, AFailedExportKeepsTheExistingNewVideoMp4AndSaysWhy) {
    ASSERT_TRUE(fx::writeBytes(newVideo(), "the working video"));
    // A sound no decoder knows: the export starts and then fails.
    auto odd = scratch("odd.wav");
    ASSERT_TRUE(fx::writeUndecodableWav(odd, 8000, 2.0));
    // LogCapture gathers the lines logged while it exists. Exactly one line is expected, made of
    // this prefix and the error's description.
    foundation::LogCapture capture;
    auto merged = mergeAndWait(video("clip.mov", pictureOnly(4)), odd);
    EXPECT_FALSE(merged.url);
    ASSERT_TRUE(merged.error);
    EXPECT_FALSE(merged.error->description().empty());
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Could not merge the video and audio: " +
                                                        merged.error->description()});
    EXPECT_EQ(contents(newVideo()), "the working video");
    EXPECT_EQ(filesIn(newVideo().deletingLastPathComponent().path()), 1u); // nothing left beside
}

TEST_F(Recombination, AResultThatCannotTakeTheNameIsAnErrorAndLeavesTheOldOne) {
    // A non-empty folder sits at the output's path, so the result cannot take that name.
    std::filesystem::create_directories(newVideo().path() + "/inside");
    foundation::LogCapture capture;
    auto merged = mergeAndWait(video("clip.mov", pictureOnly(3)), song(1.0));
    std::string logged = capture.text();
    EXPECT_FALSE(merged.url);
    EXPECT_TRUE(merged.error);
    EXPECT_FALSE(logged.empty());
    EXPECT_TRUE(std::filesystem::is_directory(newVideo().path() + "/inside"));
    // Documents still holds only that folder; the finished export is not left beside it.
    EXPECT_EQ(filesIn(newVideo().deletingLastPathComponent().path()), 1u);
}

TEST_F(Recombination, ASoundShorterThanThePictureIsKeptWhole) {
    auto clip = video("clip.mov", pictureOnly());
    // A 0.5 s song against a 1 s picture.
    auto merged = mergeAndWait(clip, song(0.5));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    auto result = media::Asset::make(*merged.url);
    auto audio = result->tracks(MediaType::Audio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_NEAR(audio[0]->timeRange().duration.seconds(), 0.5, 0.03);
    // The movie still lasts as long as the picture, not as long as the sound.
    EXPECT_NEAR(result->duration().seconds(), 1.0, 0.03);
}

TEST_F(Recombination, APictureThatStartsLaterStartsAtZero) {
    auto fixture = pictureOnly(4);
    // These frames start after zero. The merge must move the first one to time zero and keep it
    // first.
    fixture.frameTimes = fx::regularTimes(4, 1, 10, 3);
    auto merged = mergeAndWait(video("late.mov", fixture), song(1.0));
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    auto frames = fx::readFrames(*merged.url);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].time, Time::zero());
    EXPECT_EQ(frames[0].index, 0);
}

TEST_F(Recombination, AMissingTrackExportsNothingAndSaysSo) {
    // A text file named .m4a has no audio track. The merge fails before any export and calls back
    // on the caller's thread.
    ASSERT_TRUE(fx::writeBytes(scratch("text.m4a"), "not a song\n"));
    foundation::LogCapture capture;
    auto merged = mergeAndWait(video("clip.mov", pictureOnly(3)), scratch("text.m4a"));
    std::string logged = capture.text();
    EXPECT_FALSE(merged.url);
    ASSERT_TRUE(merged.error);
    EXPECT_NE(merged.error->description().find("no audio track"), std::string::npos);
    EXPECT_TRUE(merged.onCallerThread);
    EXPECT_NE(logged.find("no audio track"), std::string::npos);
    // No output file is created on this early failure.
    EXPECT_FALSE(std::filesystem::exists(newVideo().path()));
}

TEST_F(Recombination, ATruncatedVideoIsALoggedFailureNotACrash) {
    auto whole = video("whole.mov", pictureOnly(5));
    // Copies only the first half of the file's bytes, so the movie cannot be read whole.
    ASSERT_TRUE(
        fx::truncateCopy(whole, scratch("cut.mp4"), std::filesystem::file_size(whole.path()) / 2));
    foundation::LogCapture capture;
    auto merged = mergeAndWait(scratch("cut.mp4"), song(1.0));
    std::string logged = capture.text();
    EXPECT_FALSE(merged.url);
    EXPECT_FALSE(logged.empty());
    EXPECT_FALSE(std::filesystem::exists(newVideo().path()));
}

TEST_F(Recombination, AFlippedVideoIsMirroredWithinItsWidth) {
    std::promise<std::optional<foundation::Url>> done;
    // Passes true for the flag, so the picture is mirrored.
    mergeVideoAndAudio(video("clip.mov", pictureOnly(3)), song(1.0), true,
                       [&done](foundation::Result<foundation::Url> merged) {
                           done.set_value(merged ? std::optional(merged.value()) : std::nullopt);
                       });
    auto url = done.get_future().get();
    ASSERT_TRUE(url);
    auto pictures = media::Asset::make(*url)->tracks(MediaType::Video);
    ASSERT_EQ(pictures.size(), 1u);
    // {-1,0,0,1,160,0} negates x and then shifts by the 160-pixel width. A point at x=0 maps to
    // 160 and x=160 maps to 0, so the picture stays inside its frame.
    EXPECT_EQ(pictures[0]->preferredTransform(), (gfx::AffineTransform{-1, 0, 0, 1, 160, 0}));
}

TEST_F(Recombination, JoinsAPictureWithItsOwnSoundtrackExtractedAndReversed) {
    auto fixture = pictureOnly();
    fixture.withTone = true;
    auto clip = video("clip.mov", fixture);
    // exportSoundtrack hands over its session through this promise. outcome then turns the
    // finished session into the soundtrack's URL, which reverseAudio takes as input.
    std::promise<std::shared_ptr<media::ExportSession>> extracted;
    ASSERT_TRUE(
        exportSoundtrack(clip, [&extracted](auto session) { extracted.set_value(session); }));
    auto soundtrack = CompositionExport::outcome(*extracted.get_future().get());
    ASSERT_TRUE(soundtrack);
    auto reversed = reverseAudio(soundtrack.value());
    ASSERT_TRUE(reversed);
    auto merged = mergeAndWait(clip, *reversed);
    ASSERT_TRUE(merged.url) << foundation::describe(merged.error);
    auto result = media::Asset::make(*merged.url);
    // The clip's own tone plus the reversed soundtrack.
    EXPECT_EQ(result->tracks(MediaType::Audio).size(), 2u);
    EXPECT_NEAR(result->duration().seconds(), 1.0, 0.03);
}
