/*
 * Checks that HeldRange learns the same time span for each track from the container's index as
 * from reading every sample. The clips come from the project's writer, from the ffmpeg command
 * line, or from such files altered byte by byte. Each Fixture writes one clip and states whether
 * the index is expected to serve the video track. The parameterised test compares the sorted
 * sample times and the ranges built from both sources, and checks heldTimeRange against the
 * sample-derived range. A last test checks that a movie with only a header holds no picture.
 */
#include "media/HeldRange.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "testing/ForeignClips.h"
#include "testing/MediaFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace lumora;
using media::HeldRange;
using media::Time;
using media::TimeRange;
namespace fx = lumora::testing;

namespace {

struct Fixture {
    std::string name;
    // Writes the clip; whether it was written.
    std::function<bool(const foundation::Url&)> write;
    // Whether the index alone tells the video track's held span.
    bool indexServes = true;
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
    *out << fixture.name;
}

// writeVideo reports failure with a truthy result, so its negation is the success flag the fixture
// wants.
std::function<bool(const foundation::Url&)> ourWriter(fx::VideoFixture video) {
    return [video](const foundation::Url& url) { return !fx::writeVideo(url, video); };
}

std::function<bool(const foundation::Url&)> foreign(fx::ForeignKind kind) {
    return [kind](const foundation::Url& url) {
        return !fx::writeForeignClip(url, fx::ForeignClip{kind, 2});
    };
}

std::function<bool(const foundation::Url&)> toolClip(fx::ToolClip clip) {
    // writeToolClip already returns true on success, so it is passed through unchanged.
    return [clip](const foundation::Url& url) { return fx::writeToolClip(url, clip); };
}

// Runs the ffmpeg command line and succeeds only on exit status 0. -y overwrites existing output,
// and -nostdin keeps the tool from reading the terminal.
bool tool(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments).c_str()) ==
           0;
}

std::string readAll(const foundation::Url& url) {
    std::ifstream in(url.path(), std::ios::binary);
    // Reads the whole file as raw bytes, so the box surgery below can work on a plain string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A clip cut by its edit list alone: the cut starts between key frames, so
// the pictures before it are stored and marked to be dropped.
bool writeCutByItsEditList(const foundation::Url& url) {
    // The uncut clip is written to a sibling path first, then cut into the requested URL.
    std::string whole = url.path() + ".whole.mp4";
    // With a key frame every 60 pictures at 30 per second, key frames fall at 0 s and 2 s. Cutting
    // at 1.3 s with stream copy keeps the pictures from 0 s and leaves the edit list to drop the
    // first 1.3 s.
    return tool("-f lavfi -i testsrc=s=160x90:r=30:d=3 -f lavfi -i sine=f=440:d=3 "
                "-c:v libx264 -pix_fmt yuv420p -g 60 -c:a aac \"" +
                whole + "\"") &&
           tool("-ss 1.3 -i \"" + whole + "\" -c copy -f mp4 \"" + url.path() + "\"");
}

// A recording cut off halfway through its pictures, its header whole: the
// media data is marked to run to the end of the file, so every box still
// reads, and the header lists pictures that are not there.
bool writeCutOffRecording(const foundation::Url& url) {
    // faststart puts the header before the media data, so cutting the data leaves the header
    // whole.
    if (!tool("-f lavfi -i testsrc=s=160x90:r=30:d=4 -c:v libx264 -pix_fmt yuv420p "
              "-movflags +faststart -f mov \"" +
              url.path() + "\""))
        return false;
    std::string bytes = readAll(url);
    size_t at = 0;
    // Walks the top-level boxes. Each box starts with a 4-byte size, which counts the box's own
    // 8-byte preamble, followed by a 4-byte type.
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        for (size_t i = 0; i < 4; ++i)
            size = (size << 8) | uint8_t(bytes[at + i]);
        if (bytes.compare(at + 4, 4, "mdat") == 0) {
            // A zero size marks a box that runs to the end of the file, so the truncated media
            // data still parses.
            std::fill(bytes.begin() + long(at), bytes.begin() + long(at) + 4, '\0');
            // Keeps the 8-byte preamble and half the payload: an mdat of size 10008 keeps 8 plus
            // 5000 bytes.
            bytes.resize(at + 8 + (size - 8) / 2);
            std::ofstream(url.path(), std::ios::binary | std::ios::trunc) << bytes;
            return true;
        }
        // A size below 8 cannot advance the walk to a later box, so the walk gives up.
        if (size < 8)
            return false;
        at += size;
    }
    return false;
}

// A movie whose first sample table claims to run past the box that holds
// it; the demuxer reads it all the same, cut to fit.
bool writeOverlongSampleTable(const foundation::Url& url) {
    if (!fx::writeToolClip(url, fx::ToolClip{"aac", 2, 2, "mov", 0}))
        return false;
    std::string bytes = readAll(url);
    // The first "stbl" is taken as a box type, so the four bytes before it are that box's
    // big-endian size, and at - 2 is its second-lowest byte.
    size_t at = bytes.find("stbl");
    if (at == std::string::npos || at < 4)
        return false;
    bytes[at - 2] = char(uint8_t(bytes[at - 2]) + 1); // 256 bytes longer
    std::ofstream(url.path(), std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Pictures evenly spaced 1/30 s apart.
fx::VideoFixture regular(int count) {
    fx::VideoFixture video;
    video.frameTimes = fx::regularTimes(count, 1, 30);
    return video;
}

fx::VideoFixture portrait() {
    fx::VideoFixture video = regular(45);
    video.width = 90;
    video.height = 160;
    // Uses the first turned recording's transform for a 90 by 160 picture, so the track carries a
    // non-identity matrix.
    video.transform = fx::turnedRecordings().front().transform(90, 160);
    return video;
}

fx::VideoFixture variableTiming() {
    fx::VideoFixture video;
    int64_t at = 0;
    for (int i = 0; i < 50; ++i) {
        video.frameTimes.push_back(Time::make(at, 600));
        // Steps are in 1/600 s. The i % 7 == 3 test comes first and gives 47; otherwise i % 3 == 0
        // gives 13, and every other step is 20. So i = 0 adds 13, i = 1 adds 20, and i = 3 adds 47
        // rather than 13.
        at += (i % 7 == 3) ? 47 : (i % 3 == 0 ? 13 : 20);
    }
    return video;
}

fx::VideoFixture lateStart() {
    fx::VideoFixture video;
    video.frameTimes = fx::regularTimes(40, 1, 30, 17);
    video.withTone = true;
    return video;
}

fx::VideoFixture withTone(media::FileType type) {
    fx::VideoFixture video = regular(60);
    video.withTone = true;
    video.fileType = type;
    // A key frame every 12 pictures, so the 60 pictures span five groups.
    video.keyFrameInterval = 12;
    return video;
}

fx::VideoFixture oneFrame() {
    return regular(1);
}

// Built once and shared by every test instance. A false third field marks clips whose index is not
// expected to give the video span.
const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all{
        {"Movie", ourWriter(withTone(media::FileType::QuickTimeMovie))},
        {"Mpeg4", ourWriter(withTone(media::FileType::Mpeg4))},
        {"Portrait", ourWriter(portrait())},
        {"VariableFrameTiming", ourWriter(variableTiming())},
        {"LateStart", ourWriter(lateStart())},
        {"OneFrame", ourWriter(oneFrame()), false},
        {"ToolMp4", toolClip(fx::ToolClip{"aac", 2, 2, "mp4", 0})},
        {"ToolMp4StartingLate", toolClip(fx::ToolClip{"aac", 2, 2, "mp4", 1.5})},
        {"ToolMovAc3", toolClip(fx::ToolClip{"ac3", 2, 1, "mov", 0})},
        {"CutByItsEditList", writeCutByItsEditList},
        {"HeaderOnly",
         [](const foundation::Url& url) { return fx::writeHeaderOnlyMovie(url, 300); }, false},
        {"CutOffRecording", writeCutOffRecording, false},
        {"OverlongSampleTable", writeOverlongSampleTable, false},
        {"BlankedPictures",
         [](const foundation::Url& url) { return fx::writeMovieWithBlankedPictures(url, 2); }},
        {"TransportStream", foreign(fx::ForeignKind::TransportStream), false},
        {"MjpegPcmAvi", foreign(fx::ForeignKind::MjpegPcmAvi), false},
        {"Vp8VorbisWebm", foreign(fx::ForeignKind::Vp8VorbisWebm), false},
    };
    return all;
}

// Sorting compares the two lists of times as collections, repeats included, regardless of the
// order each source lists them in.
std::vector<Time> sorted(std::vector<Time> times) {
    std::sort(times.begin(), times.end());
    return times;
}

class HeldRangeOfFixture : public ::testing::TestWithParam<Fixture> {};

} // namespace

// The index gives every track the span reading every sample gives it.
TEST_P(HeldRangeOfFixture, TheIndexAgreesWithTheSamples) {
    const Fixture& fixture = GetParam();
    auto url = fx::scratchFolder("HeldRange").appendingPathComponent(fixture.name + ".clip");
    ASSERT_TRUE(fixture.write(url));
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks();
    ASSERT_FALSE(tracks.empty());
    bool videoSeen = false;
    for (const auto& track : tracks) {
        // Only video and audio tracks are checked; other tracks are skipped.
        if (track->mediaType() != media::MediaType::Video &&
            track->mediaType() != media::MediaType::Audio)
            continue;
        SCOPED_TRACE("track " + std::to_string(track->trackId()) + " (" + track->codecName() + ")");
        auto fromSamples = HeldRange::timesFromSamples(*track);
        auto fromIndex = HeldRange::timesFromIndex(*track);
        if (track->mediaType() == media::MediaType::Video) {
            videoSeen = true;
            // Availability must match the fixture both ways: an index that serves where none was
            // expected fails too.
            EXPECT_EQ(fromIndex.has_value(), fixture.indexServes);
        }
        // With no index answer there is nothing to compare for this track, but sample reading has
        // still run.
        if (!fromIndex)
            continue;
        EXPECT_EQ(sorted(fromIndex->times), sorted(fromSamples.times));
        TimeRange read = HeldRange::of(*track, fromSamples);
        TimeRange indexed = HeldRange::of(*track, *fromIndex);
        EXPECT_EQ(indexed, read) << "index " << indexed.start.seconds() << " + "
                                 << indexed.duration.seconds() << " s, samples "
                                 << read.start.seconds() << " + " << read.duration.seconds()
                                 << " s";
        // The track's own held range must be the one the samples give.
        EXPECT_EQ(track->heldTimeRange(), read);
    }
    // Every fixture must contain a video track, or it would not exercise the expectation on
    // indexServes.
    EXPECT_TRUE(videoSeen);
}

INSTANTIATE_TEST_SUITE_P(Clips, HeldRangeOfFixture, ::testing::ValuesIn(fixtures()),
                         [](const auto& info) { return info.param.name; });

// However the span is learnt, a header alone holds no picture.
TEST(HeldRange, AHeaderWhoseSamplesAreMissingHoldsNothing) {
    auto url = fx::scratchFolder("HeldRange").appendingPathComponent("header-only.mov");
    ASSERT_TRUE(fx::writeHeaderOnlyMovie(url, 300));
    auto video = media::Asset::make(url)->tracks(media::MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    // The header still lists pictures whose samples are absent, yet the held range is empty.
    EXPECT_TRUE(video.front()->heldTimeRange().isEmpty());
    // With nothing held, the asset reports no first picture time at all.
    EXPECT_EQ(video.front()->asset()->firstPictureTime(), std::nullopt);
}
