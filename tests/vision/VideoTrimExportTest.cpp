/*
 * Tests exportTrimmedVideo and videoFrameTimes on files from the fixture writer and from the
 * ffmpeg command-line tool, which must be on the path. The checks cover ranges counted from the
 * first picture, exact starts between key frames, sound kept to the range, output fitted upright
 * into 960 x 540 with an identity transform, colour tags, a length cap, and a refusal for
 * oversized pictures. Failure tests first fill the output file with known text and then check that
 * it is unchanged. One test checks that the trimmer opens only the named file and refuses
 * playlists, lists, session descriptions, name patterns and FIFOs.
 */
#include "vision/VideoTrimExport.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;
using media::Time;

namespace {

// Written to the output path before each trim; reading it back unchanged shows that a failed
// export did not touch the file.
const std::string olderOutput = "an older trim";

std::string pathIn(const foundation::Url& folder, const std::string& name) {
    return folder.appendingPathComponent(name).path();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// -nostdin stops the tool from waiting on terminal input, and -y overwrites without asking. The
// arguments are pasted into a shell command, so callers quote their paths. Success means exit
// status 0.
bool runFfmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// 10 frames a second showing their index, with a tone.
foundation::Url indexClip(const foundation::Url& folder, const std::string& name, int frames) {
    auto url = folder.appendingPathComponent(name);
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(frames, 1, 10);
    fixture.withTone = true;
    EXPECT_FALSE(fx::writeVideo(url, fixture));
    return url;
}

// A zero size stands for a file with no video track.
gfx::Size videoSize(const foundation::Url& url) {
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Video);
    return tracks.empty() ? gfx::Size{} : tracks.front()->naturalSize();
}

// Trims the first second of the source into a file that holds an older trim.
struct Attempt {
    // The export's outcome, success or failure.
    foundation::Result<foundation::Url> result;
    // The output file's content after the export, whatever its outcome.
    std::string outputAfter;
};
// The output is always trimmed.mp4 in the folder, so attempts overwrite each other. The older text
// is written just before each export.
Attempt trimFirstSecond(const foundation::Url& source, const foundation::Url& folder,
                        Time start = Time::zero(), Time end = Time::make(1, 1)) {
    vision::VideoTrimRequest request;
    request.source = source;
    request.start = start;
    request.end = end;
    request.output = folder.appendingPathComponent("trimmed.mp4");
    writeText(request.output.path(), olderOutput);
    auto result = vision::exportTrimmedVideo(request);
    return {result, readText(request.output.path())};
}

// The grey levels of the four quarters of a file's first picture as the
// ffmpeg tool shows it (which turns it as its display matrix asks): top
// left, top right, bottom left, bottom right.
std::array<int, 4> shownQuarters(const std::string& path) {
    // The tool scales the first picture to 2 x 2 by area averaging and writes raw 8-bit grey to
    // its output, so four bytes arrive in row order.
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i \"" + path +
                          "\" -frames:v 1 -vf scale=2:2:flags=area -f rawvideo -pix_fmt gray -";
    // A quarter stays -1 when popen fails, and fgetc also gives -1 (EOF) when fewer than four
    // bytes come.
    std::array<int, 4> levels{-1, -1, -1, -1};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return levels;
    for (int& level : levels)
        level = std::fgetc(pipe);
    ::pclose(pipe);
    return levels;
}

// Returns 0 to 3 in shownQuarters' order; on ties it returns the first.
int brightestQuarter(const std::array<int, 4>& levels) {
    return int(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

// A white block in the stored picture's top left corner, black elsewhere.
void drawCornerMark(media::PixelBuffer& picture, int) {
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* row = picture.planeData(0) + y * picture.bytesPerRow(0);
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t level = x < picture.width() / 2 && y < picture.height() / 2 ? 255 : 0;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
            row[4 * x + 3] = 255;
        }
    }
}

} // namespace

// Whatever the file says, the trimmer reads that one file: no playlist,
// list or session description leads it to another, no name is a pattern,
// and a FIFO is refused at once rather than waited on.
TEST(VideoTrimExport, ReadsOnlyTheFileItIsGiven) {
    // secret.ts is a real two-second movie that every decoy points at; a successful trim of any
    // decoy would mean the trimmer followed it there.
    auto folder = fx::scratchFolder("trim-locked-input");
    auto secret = pathIn(folder, "secret.ts");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=s=160x90:r=10:d=2 -f lavfi -i sine=d=2 "
                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mpegts \"" +
                          secret + "\""));
    // An HLS playlist naming the movie by absolute path, under a movie file name.
    writeText(pathIn(folder, "playlist.mp4"),
              "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + secret + "\n#EXT-X-ENDLIST\n");
    // A concat list naming the movie by a name relative to the folder.
    writeText(pathIn(folder, "list.mp4"), "ffconcat version 1.0\nfile secret.ts\n");
    // An SDP description of an RTP video stream on the local host.
    writeText(pathIn(folder, "session.mp4"),
              "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
              "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    // img1 to img3 form a sequence that "img%d.jpg" would match if it were read as a pattern.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(runFfmpeg("-f lavfi -i color=c=red:s=160x90 -frames:v 1 \"" +
                              pathIn(folder, "img" + std::to_string(i) + ".jpg") + "\""));
    // A single picture stored under the literal name, which fails like any still. Only reading the
    // name as a pattern would find the three-picture sequence.
    std::filesystem::copy_file(pathIn(folder, "img1.jpg"), pathIn(folder, "img%d.jpg"));
    // Opening a FIFO to read blocks until a writer comes, so waiting on it would hang this test.
    ASSERT_EQ(::mkfifo(pathIn(folder, "pipe.mp4").c_str(), 0600), 0);

    // Every decoy must fail and leave the older output in place.
    for (const char* name : {"playlist.mp4", "list.mp4", "session.mp4", "img%d.jpg", "pipe.mp4"}) {
        SCOPED_TRACE(name);
        auto attempt = trimFirstSecond(folder.appendingPathComponent(name), folder);
        EXPECT_FALSE(attempt.result);
        EXPECT_EQ(attempt.outputAfter, olderOutput);
    }
}

// No picture between the start and the end is a failure that says so; the
// older output is not replaced by an empty movie.
TEST(VideoTrimExport, FailsWhenNoPictureLiesInTheRange) {
    // Three reads with no picture in range: the three-frame clip ends at 0.3 s, before 1 to 2 s
    // and before 0.5 to 1 s, and the still is read from 0.5 to 1.5 s.
    auto folder = fx::scratchFolder("trim-nothing-in-range");
    auto shortClip = indexClip(folder, "short.mov", 3);
    auto still = folder.appendingPathComponent("still.avi");
    ASSERT_TRUE(fx::writeGreyStill(still, 160, 90));
    struct Case {
        foundation::Url source;
        Time start;
        Time end;
    };
    for (const Case& c : {Case{shortClip, Time::make(1, 1), Time::make(2, 1)},
                          Case{shortClip, Time::make(1, 2), Time::make(1, 1)},
                          Case{still, Time::make(1, 2), Time::make(3, 2)}}) {
        SCOPED_TRACE(c.source.lastPathComponent() + " from " + std::to_string(c.start.seconds()));
        auto attempt = trimFirstSecond(c.source, folder, c.start, c.end);
        ASSERT_FALSE(attempt.result);
        // The error must say "No picture" rather than fail in some other way.
        EXPECT_NE(attempt.result.error().description().find("No picture"), std::string::npos)
            << attempt.result.error().description();
        EXPECT_EQ(attempt.outputAfter, olderOutput);
    }
    // Inputs that hold no picture the trimmer can read at all fail too.
    auto png = pathIn(folder, "still.png");
    auto dv = pathIn(folder, "one.dv");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i color=c=blue:s=160x90 -frames:v 1 \"" + png + "\""));
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=s=720x576:r=25 -frames:v 1 -target pal-dv -an \"" +
                          dv + "\""));
    for (const auto& path : {png, dv}) {
        SCOPED_TRACE(path);
        auto attempt = trimFirstSecond(foundation::Url::fileUrl(path), folder);
        EXPECT_FALSE(attempt.result);
        EXPECT_EQ(attempt.outputAfter, olderOutput);
    }
}

// Start and end count from the clip's first picture, however late the
// file's clock starts.
TEST(VideoTrimExport, CountsFromTheFirstPictureOfALateStartingFile) {
    // The video is copied and the sound re-encoded, with timestamps shifted by 3600 s. Counted
    // from the first picture, 0.3 to 0.8 s must still give frames 3 to 7, the end left out.
    auto folder = fx::scratchFolder("trim-late-start");
    auto clip = indexClip(folder, "clip.mov", 20);
    auto late = pathIn(folder, "late.ts");
    ASSERT_TRUE(runFfmpeg("-i \"" + clip.path() +
                          "\" -c:v copy -c:a aac -output_ts_offset 3600 "
                          "-f mpegts \"" +
                          late + "\""));
    auto attempt = trimFirstSecond(foundation::Url::fileUrl(late), folder, Time::make(3, 10),
                                   Time::make(8, 10));
    ASSERT_TRUE(attempt.result) << attempt.result.error().description();
    std::vector<int> indices;
    for (const auto& frame : fx::readFrames(attempt.result.value()))
        indices.push_back(frame.index);
    EXPECT_EQ(indices, (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_FALSE(
        media::Asset::make(attempt.result.value())->tracks(media::MediaType::Audio).empty());
}

// Turned clips come out as they are shown, whether their matrix places the
// turned picture with an offset (our writer's movies) or only turns it
// (the ffmpeg tool's rotate tag).
TEST(VideoTrimExport, KeepsQuarterAndHalfTurnedClipsAsShown) {
    // Each turn is written twice: once with the fixture's matrix, which places the picture with an
    // offset, and once with only a rotate tag that the tool adds while copying.
    auto folder = fx::scratchFolder("trim-turned");
    struct Case {
        int degrees;
        gfx::AffineTransform matrix; // clockwise turn of a 160 x 90 picture, placed
    };
    for (const Case& c : {Case{90, {0, 1, -1, 0, 90, 0}}, Case{180, {-1, 0, 0, -1, 160, 90}},
                          Case{270, {0, -1, 1, 0, 0, 160}}}) {
        for (bool offset : {true, false}) {
            SCOPED_TRACE(std::to_string(c.degrees) + (offset ? " with offset" : " tag only"));
            auto name = std::to_string(c.degrees) + (offset ? "-placed.mov" : "-tagged.mp4");
            auto source = folder.appendingPathComponent(name);
            fx::VideoFixture fixture;
            fixture.frameTimes = fx::regularTimes(5, 1, 10);
            fixture.drawFrame = drawCornerMark;
            if (offset) {
                fixture.transform = c.matrix;
                ASSERT_FALSE(fx::writeVideo(source, fixture));
            } else {
                auto plain = folder.appendingPathComponent("plain-" + name + ".mov");
                ASSERT_FALSE(fx::writeVideo(plain, fixture));
                ASSERT_TRUE(runFfmpeg("-i \"" + plain.path() +
                                      "\" -c copy -metadata:s:v:0 rotate=" +
                                      std::to_string(c.degrees) + " \"" + source.path() + "\""));
            }
            // The tool's own view of the source is the baseline, and it must show a bright corner
            // for the comparison to mean anything.
            auto shown = shownQuarters(source.path());
            ASSERT_GT(shown[brightestQuarter(shown)], 128);

            auto attempt = trimFirstSecond(source, folder);
            ASSERT_TRUE(attempt.result) << attempt.result.error().description();
            auto track =
                media::Asset::make(attempt.result.value())->tracks(media::MediaType::Video).front();
            // The turn is applied to the pixels, not carried as a matrix.
            EXPECT_TRUE(track->preferredTransform().isIdentity());
            // A half turn stays landscape and fills 960 x 540. A quarter turn shows 9:16 at 540
            // high, 540 * 90 / 160 = 303.75, stored as 304 wide.
            gfx::Size expected = c.degrees == 180 ? gfx::Size{960, 540} : gfx::Size{304, 540};
            EXPECT_EQ(track->naturalSize(), expected);
            auto trimmed = shownQuarters(attempt.result.value().path());
            // The same quarter must be brightest before and after, so the output is turned the way
            // the source was shown.
            EXPECT_EQ(brightestQuarter(trimmed), brightestQuarter(shown));
            EXPECT_GT(trimmed[brightestQuarter(trimmed)], 128);
        }
    }
}

// At 10 frames a second, 0.5 to 1.2 s keeps frames 5 to 11, with the end left out. The output is
// scaled to 960 x 540 and keeps its sound.
TEST(VideoTrimExport, KeepsExactlyTheFramesOfTheRangeUprightAt960By540) {
    auto folder = fx::scratchFolder("trim-range");
    vision::VideoTrimRequest request;
    request.source = indexClip(folder, "short.mov", 30);
    request.start = Time::make(5, 10);
    request.end = Time::make(12, 10);
    request.output = folder.appendingPathComponent("range.mp4");
    auto result = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(result) << result.error().description();
    std::vector<int> indices;
    for (const auto& frame : fx::readFrames(result.value()))
        indices.push_back(frame.index);
    EXPECT_EQ(indices, (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(videoSize(result.value()), (gfx::Size{960, 540}));
    EXPECT_FALSE(media::Asset::make(result.value())->tracks(media::MediaType::Audio).empty());
}

// Key frames fall at 0, 8, 16 and so on, and none of the starts 3, 13, 23 or 41 is one. Each
// output must still begin on its own start frame, with no extra frames before it. 23 to 24 keeps a
// single frame, and 41 to 48 runs to the end of the clip.
TEST(VideoTrimExport, StartsOnTheExactFrameInsideAGroupOfPictures) {
    // Key frames every 8 pictures: each range below starts between two.
    auto folder = fx::scratchFolder("trim-groups");
    auto source = folder.appendingPathComponent("groups.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(48, 1, 10);
    fixture.keyFrameInterval = 8;
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    struct Case {
        int first;
        int end;
    };
    for (Case c : {Case{3, 9}, Case{13, 30}, Case{23, 24}, Case{41, 48}}) {
        SCOPED_TRACE(c.first);
        vision::VideoTrimRequest request;
        request.source = source;
        request.start = Time::make(c.first, 10);
        request.end = Time::make(c.end, 10);
        request.output =
            folder.appendingPathComponent("groups-" + std::to_string(c.first) + ".mp4");
        auto result = vision::exportTrimmedVideo(request);
        ASSERT_TRUE(result) << result.error().description();
        std::vector<int> indices, expected;
        for (const auto& frame : fx::readFrames(result.value()))
            indices.push_back(frame.index);
        for (int i = c.first; i < c.end; ++i)
            expected.push_back(i);
        EXPECT_EQ(indices, expected);
    }
}

// The sound's length must match the range, so none is taken from outside it.
TEST(VideoTrimExport, KeepsTheSoundOfTheRangeOnly) {
    auto folder = fx::scratchFolder("trim-sound");
    auto clip = indexClip(folder, "short.mov", 30);
    struct Case {
        int first;
        int end;
    };
    for (Case c : {Case{0, 10}, Case{5, 12}, Case{17, 30}}) {
        SCOPED_TRACE(c.first);
        vision::VideoTrimRequest request;
        request.source = clip;
        request.start = Time::make(c.first, 10);
        request.end = Time::make(c.end, 10);
        request.output = folder.appendingPathComponent("sound-" + std::to_string(c.first) + ".mp4");
        auto result = vision::exportTrimmedVideo(request);
        ASSERT_TRUE(result) << result.error().description();
        auto sound = fx::decodeAudio(result.value());
        ASSERT_TRUE(sound);
        // Every sample of the range, within the resampler's few of delay.
        double expected = (c.end - c.first) / 10.0 * sound->sampleRate;
        EXPECT_NEAR(double(sound->frameCount()), expected, 32);
    }
}

// Sources tagged and untagged, large and small, are checked for the colour tags the output is
// given.
TEST(VideoTrimExport, TagsItsColorsAfterTheSourcesMatrix) {
    auto folder = fx::scratchFolder("trim-colour-tags");
    auto ours = folder.appendingPathComponent("ours.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(5, 1, 10);
    ASSERT_FALSE(fx::writeVideo(ours, fixture));
    auto untaggedHd = folder.appendingPathComponent("untagged-720.mp4");
    auto taggedSmall = folder.appendingPathComponent("tagged-709.mp4");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=s=1280x720:d=0.5:r=10 -pix_fmt yuv420p \"" +
                          untaggedHd.path() + "\""));
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=s=320x180:d=0.5:r=10 -pix_fmt yuv420p "
                          "-colorspace bt709 -color_primaries bt709 -color_trc bt709 \"" +
                          taggedSmall.path() + "\""));
    struct Case {
        foundation::Url source;
        std::string matrix;
    };
    // A picture keeps its matrix when scaled: the output says what the
    // source said, or what its own height implied when it said nothing.
    for (const Case& c :
         {Case{ours, "smpte170m"}, Case{untaggedHd, "bt709"}, Case{taggedSmall, "bt709"}}) {
        SCOPED_TRACE(c.source.lastPathComponent());
        vision::VideoTrimRequest request;
        request.source = c.source;
        request.output =
            folder.appendingPathComponent("tags-" + c.source.lastPathComponent() + ".mp4");
        auto result = vision::exportTrimmedVideo(request);
        ASSERT_TRUE(result) << result.error().description();
        auto tags = fx::videoColorTags(result.value());
        ASSERT_TRUE(tags);
        // The three colour fields all carry the matrix name, with a "tv" range.
        EXPECT_EQ(*tags, (fx::ColorTags{c.matrix, c.matrix, c.matrix, "tv"}));
    }
}

// 400 one-second frames, with a key frame every 30, run past the trimmer's limit. The output must
// last between 349 and 350 s and still be 960 x 540.
TEST(VideoTrimExport, NeverWritesMoreThanTheMaximum) {
    // Longer than the trimmer takes: 400 one-second frames.
    auto folder = fx::scratchFolder("trim-longest");
    vision::VideoTrimRequest request;
    request.source = folder.appendingPathComponent("long.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(400, 1, 1);
    fixture.keyFrameInterval = 30;
    ASSERT_FALSE(fx::writeVideo(request.source, fixture));
    request.output = folder.appendingPathComponent("longest.mp4");
    auto result = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(result) << result.error().description();
    double seconds = media::Asset::make(result.value())->duration().seconds();
    EXPECT_LE(seconds, 350.0);
    EXPECT_GE(seconds, 349.0);
    EXPECT_EQ(videoSize(result.value()), (gfx::Size{960, 540}));
}

// One time per frame, in order; frame 7 of a 10-per-second clip is at 0.7 s. A missing file gives
// an empty list rather than an error.
TEST(VideoTrimExport, FramesOfAFileInOrder) {
    auto folder = fx::scratchFolder("trim-frame-times");
    auto times = vision::videoFrameTimes(indexClip(folder, "short.mov", 30));
    ASSERT_EQ(times.size(), 30u);
    EXPECT_EQ(times[7], Time::make(7, 10));
    EXPECT_TRUE(vision::videoFrameTimes(folder.appendingPathComponent("missing.mov")).empty());
}

// The same quarter turn as the "with offset" 90 degree case, checked through the track's stored
// size and identity transform.
TEST(VideoTrimExport, TurnsAPortraitClipUprightWithinTheBox) {
    auto folder = fx::scratchFolder("trim-portrait");
    auto source = folder.appendingPathComponent("portrait.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(5, 1, 10);
    fixture.transform = gfx::AffineTransform{0, 1, -1, 0, 90, 0};
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    vision::VideoTrimRequest request;
    request.source = source;
    request.output = folder.appendingPathComponent("portrait-trimmed.mp4");
    auto result = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(result) << result.error().description();
    auto track = media::Asset::make(result.value())->tracks(media::MediaType::Video).front();
    EXPECT_EQ(track->naturalSize(), (gfx::Size{304, 540}));
    EXPECT_TRUE(track->preferredTransform().isIdentity());
}

// At 8200, the height is over the 8192 limit. The error must name both sides and the limit, and no
// output file may be created, since none existed before.
TEST(VideoTrimExport, RefusesPicturesBeyondTheLargestSideWithAClearError) {
    lumora::testing::TestSandbox folder;
    vision::VideoTrimRequest request;
    request.source = folder.url("tall.avi");
    ASSERT_TRUE(fx::writeGreyStill(request.source, 16, 8200));
    request.output = folder.url("trimmed.mp4");

    auto result = vision::exportTrimmedVideo(request);

    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description().find("16 x 8200, larger than 8192 on a side"),
              std::string::npos)
        << result.error().description();
    EXPECT_FALSE(std::filesystem::exists(request.output.path()));
}
