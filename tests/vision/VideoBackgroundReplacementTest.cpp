/*
 * Tests video background replacement from end to end, along with the compositor and smoother it
 * relies on. Clips are written once into the program sandbox by panning over the astronaut photo.
 * Each clip goes through PersonSegmentation::replaceVideoBackground, and its frames are read back
 * as shown to check that wall boxes take the chosen colour while person boxes match the source. A
 * parameterised suite runs the same checks on four clips that differ only in their display
 * transform. Further tests pin down the completion contract, BackdropCompositor's centre crop and
 * blending, and the smoother's time, index and gap rules.
 */
#include "vision/VideoBackgroundReplacement.h"

#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/ImageGenerator.h"
#include "media/SampleBuffer.h"
#include "testing/MediaFixtures.h"
#include "testing/PictureFrames.h"
#include "testing/TestSandbox.h"
#include "vision/BackdropCompositor.h"
#include "vision/PersonMaskSmoother.h"
#include "vision/PersonSegmentation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;
using media::Time;

namespace {

// The only colour in the background picture; wall boxes are compared against it once replaced.
constexpr gfx::Rgba8 backgroundColor{40, 200, 60, 255};

// Coordinates are in photo pixels and held as doubles so inFrame can scale them into a frame's
// shown pixels.
struct Box {
    const char* what;
    double x, y, width, height;
};

// On the 512 x 512 astronaut photo.
const Box personBoxes[] = {{"face", 190, 85, 70, 60}, {"collar", 130, 180, 120, 80}};
// Regions expected to be swapped for the background, unlike personBoxes, which must keep the
// source's pixels.
const Box wallBoxes[] = {{"wall left of the head", 105, 10, 40, 90},
                         {"wall right of the head", 310, 20, 40, 100}};

// EXPECT rather than ASSERT, since gtest's ASSERT cannot return a value; on failure an empty image
// is returned for the caller to reject.
gfx::Image astronaut() {
    auto picture = gfx::Image::named("model");
    EXPECT_TRUE(picture.has_value()) << "the built resources hold the picture \"model\"";
    return picture.value_or(gfx::Image());
}

// Files here persist across tests, which lets writeClip reuse a clip already written.
foundation::Url programFile(const std::string& name) {
    return foundation::Url::fileUrl(fx::TestSandbox::program().path() + "/" + name);
}

// A clip that pans over the photo: frame i shows panned(i), upright once
// its transform is applied. One second at 30 frames a second with a tone.
struct PanningClip {
    // Both the file name and, up to its dot, the suffix of each parameterised test's name.
    const char* name;
    // The stored pixel size, before the transform turns it.
    int width, height;
    // Written into the track as its preferred transform; nullopt means none.
    std::optional<gfx::AffineTransform> transform;
    // The photo rectangle that frame `index` shows, in photo pixels.
    gfx::Rect (*panned)(int frame);
};

// gtest uses this to print the parameter by its name instead of its raw bytes.
void PrintTo(const PanningClip& clip, std::ostream* out) {
    *out << clip.name;
}

// A 512 x 288 rectangle has the 16:9 shape of 160 x 90; it slides down two photo pixels per frame,
// so frame 29 spans y 98 to 386, still inside the photo.
const PanningClip landscapeClip{"landscape.mov", 160, 90, std::nullopt, [](int i) {
                                    return gfx::Rect{0, 40.0 + 2 * i, 512, 288};
                                }};
// Stored sideways and shown upright through a quarter turn.
const PanningClip portraitClip{"portrait.mov", 160, 90, gfx::AffineTransform{0, 1, -1, 0, 90, 0},
                               [](int i) {
                                   // 288 x 512 matches the 90 x 160 shape shown after the quarter
                                   // turn; it slides right one photo pixel per frame.
                                   return gfx::Rect{80.0 + i, 0, 288, 512};
                               }};

// The same, turned about the origin with no offset, as most phones write
// it, either way.
const PanningClip sidewaysClip{"sideways.mov", 160, 90, gfx::AffineTransform{0, 1, -1, 0, 0, 0},
                               portraitClip.panned};
// Both no-offset clips reuse the portrait pan, so the same photo boxes are expected in every
// turned variant.
const PanningClip otherWayClip{"otherway.mov", 160, 90, gfx::AffineTransform{0, -1, 1, 0, 0, 0},
                               portraitClip.panned};

// An existing file is returned untouched, so both parameterised tests share one encoding of each
// clip.
foundation::Url writeClip(const PanningClip& clip) {
    auto url = programFile(clip.name);
    if (std::filesystem::exists(url.path()))
        return url;
    gfx::Image photo = astronaut();
    fx::VideoFixture fixture;
    fixture.width = clip.width;
    fixture.height = clip.height;
    fixture.frameTimes = fx::regularTimes(30, 1, 30);
    fixture.withTone = true;
    fixture.transform = clip.transform;
    fixture.bitRate = 1500000;
    // The drawing transform is the clip's own, anchored to the stored size, so the photo lands
    // sideways in the stored buffer and comes out upright once the track transform is applied; the
    // landscape clip uses identity.
    fixture.drawFrame = [&](media::PixelBuffer& frame, int index) {
        fx::drawPicturePart(frame, photo, clip.panned(index),
                            clip.transform.value_or(gfx::AffineTransform::identity())
                                .anchored({double(clip.width), double(clip.height)}));
    };
    auto error = fx::writeVideo(url, fixture);
    // writeVideo yields an optional error; `*error` is evaluated only when the expectation fails,
    // that is, when an error exists.
    EXPECT_FALSE(error) << *error;
    return url;
}

// Filled by the completion; calls and onMainThread let tests check that it ran exactly once and
// off the main thread.
struct Outcome {
    std::optional<foundation::Url> url;
    bool noPersonFound = false;
    int calls = 0;
    bool onMainThread = true;
};

// Runs one replacement to its end; the completion's calls are counted for a
// moment after the first.
Outcome replace(const foundation::Url& video, const gfx::Image& background) {
    // Held by a shared pointer that the callback captures by value, so the record outlives this
    // function.
    auto outcome = std::make_shared<Outcome>();
    std::promise<void> called;
    // Only the call that flips this from true sets the promise; a second set_value on the same
    // promise would throw.
    std::atomic<bool> first = true;
    vision::PersonSegmentation().replaceVideoBackground(
        video, background, [&, outcome](vision::VideoBackgroundReplacement::Outcome ended) {
            outcome->url = ended.movie;
            outcome->noPersonFound = ended.noPersonFound;
            outcome->calls += 1;
            outcome->onMainThread = foundation::DispatchQueue::isMainThread();
            if (first.exchange(false))
                called.set_value();
        });
    // A timeout is reported, but the function still goes on to return whatever was recorded.
    auto arrived = called.get_future().wait_for(std::chrono::minutes(3));
    EXPECT_EQ(arrived, std::future_status::ready) << "the completion never ran";
    // Leaves room for an unwanted second call to arrive and be counted; the tests expect calls to
    // be exactly 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return *outcome;
}

// The generator applies the preferred track transform, so sideways-stored clips come out in shown
// coordinates, the same ones inFrame uses.
gfx::Image shownFrame(const foundation::Url& url, Time time) {
    auto generator = media::ImageGenerator::make(media::Asset::make(url));
    generator->setAppliesPreferredTrackTransform(true);
    auto picture = generator->copyImage(time);
    EXPECT_TRUE(picture) << url.lastPathComponent() << " at " << time.seconds();
    return picture ? picture.value() : gfx::Image();
}

// A photo box where frame `index` shows it, a little inside its edges;
// nothing when little of it is in the frame.
std::optional<gfx::Rect> inFrame(const Box& box, gfx::Rect panned, gfx::Size shown) {
    // Example: landscape frame 0 pans {0, 40, 512, 288} into 160 x 90, so sx = sy = 0.3125. The
    // face box {190, 85, 70, 60} becomes x 61.4 to 79.25 and y 16.1 to 30.8 once the two-pixel
    // inset is taken off each side.
    double sx = shown.width / panned.width(), sy = shown.height / panned.height();
    double x0 = std::max(0.0, (box.x - panned.x()) * sx) + 2;
    double y0 = std::max(0.0, (box.y - panned.y()) * sy) + 2;
    double x1 = std::min(shown.width, (box.x + box.width - panned.x()) * sx) - 2;
    double y1 = std::min(shown.height, (box.y + box.height - panned.y()) * sy) - 2;
    // A box that is less than four pixels wide or tall is mostly outside this frame, so it is
    // skipped.
    if (x1 - x0 < 4 || y1 - y0 < 4)
        return std::nullopt;
    return gfx::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Mean absolute difference per colour channel over a box, 0 to 255.
double difference(const gfx::Image& a, gfx::Rect box,
                  const std::function<gfx::Rgba8(int, int)>& expected) {
    double sum = 0;
    int count = 0;
    // The box edges are truncated to whole pixels.
    for (int y = int(box.y()); y < int(box.y() + box.height()); ++y)
        for (int x = int(box.x()); x < int(box.x() + box.width()); ++x) {
            gfx::Rgba8 p = a.pixel(x, y), q = expected(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            count += 3;
        }
    // An empty box reports the largest possible difference, so it could never pass a threshold.
    return count ? sum / count : 255;
}

// Reads the audio track's samples with no output settings. If the clip has no audio track or the
// reader fails, the result is empty, which callers reject with ASSERT_FALSE(sound.empty()).
std::vector<std::vector<uint8_t>> soundPackets(const foundation::Url& url) {
    std::vector<std::vector<uint8_t>> packets;
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Audio);
    auto reader = media::AssetReader::make(asset);
    if (tracks.empty() || !reader)
        return packets;
    auto output = media::AssetReaderTrackOutput::make(tracks.front(), std::nullopt);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return packets;
    while (auto sample = output->copyNextSampleBuffer())
        packets.push_back(sample->data());
    return packets;
}

// The natural size is passed through the preferred transform; a quarter turn swaps width and
// height and can make one of them negative, hence fabs.
gfx::Size shownSize(const foundation::Url& url) {
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Video);
    if (tracks.empty())
        return {};
    gfx::Size shown = tracks.front()->preferredTransform().apply(tracks.front()->naturalSize());
    return {std::fabs(shown.width), std::fabs(shown.height)};
}

} // namespace

// Every TEST_P below runs once for each PanningClip listed at the instantiation.
class VideoBackgroundReplacementTest : public ::testing::TestWithParam<PanningClip> {};

TEST_P(VideoBackgroundReplacementTest, PersonStaysOverTheChosenPicture) {
    const PanningClip& clip = GetParam();
    auto source = writeClip(clip);
    // A 59 x 78 background, whose shape matches none of the frames, has to be fitted to each
    // frame.
    auto outcome = replace(source, fx::plainPicture(59, 78, backgroundColor));
    ASSERT_TRUE(outcome.url);
    EXPECT_FALSE(outcome.noPersonFound);
    // The output must be shown at the source's size, whichever way the source is stored.
    EXPECT_EQ(shownSize(*outcome.url), shownSize(source));
    gfx::Size shown = shownSize(source);
    // The first, middle and last of the 30 frames, so the pan moves the boxes between the checks.
    for (int index : {0, 15, 29}) {
        SCOPED_TRACE(index);
        Time time = Time::make(index, 30);
        gfx::Image before = shownFrame(source, time);
        gfx::Image after = shownFrame(*outcome.url, time);
        ASSERT_EQ(after.pixelWidth(), int(shown.width));
        ASSERT_EQ(after.pixelHeight(), int(shown.height));
        for (const Box& box : wallBoxes) {
            if (auto inside = inFrame(box, clip.panned(index), shown)) {
                // At most 8 per channel on average over the inset box, which leaves room for
                // encoding loss.
                EXPECT_LE(difference(after, *inside, [](int, int) { return backgroundColor; }), 8)
                    << box.what;
            }
        }
        for (const Box& box : personBoxes) {
            if (auto inside = inFrame(box, clip.panned(index), shown)) {
                // Compared with the source frame at the same time instead of the photo, so the
                // source's own encoding loss is not counted against the replacement.
                EXPECT_LE(
                    difference(after, *inside, [&](int x, int y) { return before.pixel(x, y); }), 8)
                    << box.what;
            }
        }
    }
}

// The completion runs once, off the main thread. Frame count and times carry over to within a
// microsecond, and the audio packets must be identical byte for byte.
TEST_P(VideoBackgroundReplacementTest, KeepsTheSoundFrameCountAndFrameTimes) {
    auto source = writeClip(GetParam());
    auto outcome = replace(source, fx::plainPicture(59, 78, backgroundColor));
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.onMainThread);
    auto before = fx::readFrames(source);
    auto after = fx::readFrames(*outcome.url);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i].time.seconds(), before[i].time.seconds(), 1e-6) << i;
    auto sound = soundPackets(source);
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(soundPackets(*outcome.url), sound);
    auto tone = media::Asset::make(*outcome.url)->tracks(media::MediaType::Audio);
    ASSERT_EQ(tone.size(), 1u);
    auto original = media::Asset::make(source)->tracks(media::MediaType::Audio).front();
    // The same packets; the container may round the track's end a little.
    EXPECT_NEAR(tone.front()->timeRange().duration.seconds(),
                original->timeRange().duration.seconds(), 1e-3);
}

// Test names take the clip name up to the dot, such as "landscape".
INSTANTIATE_TEST_SUITE_P(Clips, VideoBackgroundReplacementTest,
                         ::testing::Values(landscapeClip, portraitClip, sidewaysClip, otherWayClip),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Writes 128 to the width * 4 bytes of each row of plane 0. Rows are stepped by bytesPerRow, so
// any padding past the pixels is left alone.
void fillGrey(media::PixelBuffer& frame) {
    for (int y = 0; y < frame.height(); ++y)
        std::fill_n(frame.planeData(0) + size_t(y) * size_t(frame.bytesPerRow(0)),
                    frame.width() * 4, uint8_t(128));
}

// Left where the replacement writes: nothing of a run that wrote no movie.
std::vector<std::string> leftInTheTemporaryFolder() {
    // Sorted so that two listings compare equal whatever order the directory gives.
    auto& files = foundation::FileManager::defaultManager();
    std::vector<std::string> names;
    if (!files.fileExists(files.temporaryDirectory()))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(files.temporaryDirectory().path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Grey frames hold no person. "nobody" never reaches frame 10 of its 10, so no frame has one;
// "late" shows the photo from frame 7, so frames 7 to 9 have one.
TEST(VideoBackgroundReplacement, OnlyAVideoWithAPersonInSomeFrameGetsAMovie) {
    gfx::Image photo = astronaut();
    struct Case {
        const char* name;
        int firstPersonFrame; // frames before it are plain grey
        bool found;
    };
    for (const Case& c : {Case{"nobody.mov", 10, false}, Case{"late.mov", 7, true}}) {
        SCOPED_TRACE(c.name);
        auto url = programFile(c.name);
        fx::VideoFixture fixture;
        // Ten frames, one second long in all.
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        fixture.drawFrame = [&](media::PixelBuffer& frame, int index) {
            if (index < c.firstPersonFrame)
                fillGrey(frame);
            else
                fx::drawPicturePart(frame, photo, {0, 112, 512, 288},
                                    gfx::AffineTransform::identity());
        };
        // writeVideo returns no error on success, hence ASSERT_FALSE.
        ASSERT_FALSE(fx::writeVideo(url, fixture));
        auto before = leftInTheTemporaryFolder();
        // A 16 x 9 background, smaller than the frames, so it has to be scaled up.
        auto outcome = replace(url, fx::plainPicture(16, 9, backgroundColor));
        EXPECT_EQ(outcome.calls, 1);
        // When no person is found, noPersonFound is set and no movie is given; the two outcomes
        // never come together in these cases.
        EXPECT_EQ(outcome.noPersonFound, !c.found);
        EXPECT_EQ(outcome.url.has_value(), c.found);
        if (outcome.url) {
            EXPECT_EQ(fx::readFrames(*outcome.url).size(), 10u);
            // The returned movie is removed before the folder is listed, so the comparison below
            // sees only what else the run left.
            std::filesystem::remove(outcome.url->path());
        }
        // The temporary folder matches its earlier listing, so no files are left behind either
        // way.
        EXPECT_EQ(leftInTheTemporaryFolder(), before);
    }
}

// Each failing case must call back once, off the main thread, with no movie and with noPersonFound
// false, which keeps a failure apart from a video without a person.
TEST(VideoBackgroundReplacement, FailureCallsBackOnceWithNothing) {
    auto garbage = programFile("garbage.mov");
    // A file with a movie name but text content.
    std::ofstream(garbage.path()) << "not a movie at all";
    auto good = writeClip(landscapeClip);
    struct Case {
        const char* what;
        foundation::Url video;
        gfx::Image background;
    };
    const Case cases[] = {
        {"missing file", programFile("missing.mov"), fx::plainPicture(4, 4, backgroundColor)},
        {"unreadable file", garbage, fx::plainPicture(4, 4, backgroundColor)},
        {"no background", good, gfx::Image()},
    };
    auto& files = foundation::FileManager::defaultManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = replace(c.video, c.background);
        EXPECT_FALSE(outcome.url);
        EXPECT_FALSE(outcome.noPersonFound);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.onMainThread);
    }
    // Nothing half-written is left behind.
    if (!files.fileExists(files.temporaryDirectory()))
        return;
    // No entry whose name contains "-pictures" may remain after the failing runs.
    for (const auto& entry : std::filesystem::directory_iterator(files.temporaryDirectory().path()))
        EXPECT_EQ(entry.path().string().find("-pictures"), std::string::npos) << entry.path();
}

TEST(BackdropCompositor, FillsTheFrameWithTheCenterOfTheBackground) {
    // A 4 x 2 background, red on its outer quarters and blue in the middle:
    // filled into a 2 x 2 frame only the blue middle remains.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Columns 1 and 2 of 4 are the middle half and are blue; columns 0 and 3 are red.
            bool middle = x == 1 || x == 2;
            rgba.insert(rgba.end(), {uint8_t(middle ? 0 : 255), 0, uint8_t(middle ? 255 : 0), 255});
        }
    vision::BackdropCompositor compositor(gfx::Image::fromPixels(4, 2, rgba));
    gfx::Image frame = fx::plainPicture(2, 2, {200, 200, 200, 255});
    struct Case {
        float probability;
        gfx::Rgba8 expected;
    };
    for (Case c : {Case{0.0f, {0, 0, 255, 255}}, Case{0.1f, {0, 0, 255, 255}},
                   Case{0.9f, {200, 200, 200, 255}}, Case{1.0f, {200, 200, 200, 255}},
                   Case{0.5f, {100, 100, 228, 255}}}) {
        SCOPED_TRACE(c.probability);
        // Four probabilities fill the 2 x 2 grid given by the last argument.
        auto composed = compositor.compose(frame, std::vector<float>(4, c.probability), 2);
        ASSERT_TRUE(composed);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                gfx::Rgba8 p = composed.value().pixel(x, y);
                EXPECT_NEAR(p.r, c.expected.r, 1);
                EXPECT_NEAR(p.g, c.expected.g, 1);
                EXPECT_NEAR(p.b, c.expected.b, 1);
                EXPECT_EQ(p.a, 255);
            }
    }
}

// Probabilities run row by row, so {1, 0, 1, 0} marks the left column as the person: pixel x 2
// keeps the white frame and pixel x 37 takes the black background.
TEST(BackdropCompositor, FollowsTheMaskAcrossTheFrame) {
    // A 2 x 2 grid, person on the left column only, over a 40 x 20 frame.
    vision::BackdropCompositor compositor(fx::plainPicture(8, 8, {0, 0, 0, 255}));
    auto composed =
        compositor.compose(fx::plainPicture(40, 20, {255, 255, 255, 255}), {1, 0, 1, 0}, 2);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed.value().pixel(2, 10).r, 255);
    EXPECT_EQ(composed.value().pixel(37, 10).r, 0);
    // An empty frame fails, and so does a grid of 2 values where 2 x 2 needs 4.
    EXPECT_FALSE(compositor.compose(gfx::Image(), {1, 0, 1, 0}, 2));
    EXPECT_FALSE(compositor.compose(fx::plainPicture(4, 4, {}), {1, 0}, 2));
}

// From 0.5, an input of 0.6 gives 0.55 and then 0.45 gives 0.5. From 0.5, an input of 1.0 gives
// 0.95. A drop to 0.0 is taken at once. Time stepping back to 0.2 restarts at 0.7, which 0.6 then
// moves to 0.65. The 0.7 s gap before 1.0 restarts at 0.2.
TEST(PersonMaskSmoother, SteadiesNoiseAndFollowsMovement) {
    struct Step {
        double seconds;
        float input;
        float expected;
    };
    // Small changes move part of the way; big ones at once; a frame out of
    // order, or after a gap, starts afresh.
    const Step steps[] = {
        {0.0, 0.5f, 0.5f}, {0.1, 0.6f, 0.55f}, {0.2, 0.45f, 0.5f}, {0.3, 1.0f, 0.95f},
        {0.4, 0.0f, 0.0f}, {0.2, 0.7f, 0.7f},  {0.3, 0.6f, 0.65f}, {1.0, 0.2f, 0.2f},
    };
    vision::PersonMaskSmoother smoother;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        auto smoothed = smoother.smooth({step.input}, step.seconds);
        ASSERT_EQ(smoothed.size(), 1u);
        EXPECT_NEAR(smoothed.front(), step.expected, 1e-4);
    }
}

// Frames of an export come from several threads in any order; each is
// smoothed after the one before it, just as one by one in time.
TEST(PersonMaskSmoother, SmoothsFramesOfAnExportInIndexOrder) {
    // Each value is smoothed by time alone first, to give the expected sequence.
    const std::vector<float> inputs = {0.5f, 0.6f, 0.45f, 1.0f, 0.0f, 0.1f, 0.15f, 0.9f, 0.85f};
    vision::PersonMaskSmoother byTime;
    std::vector<float> expected;
    for (size_t i = 0; i < inputs.size(); ++i)
        expected.push_back(byTime.smooth({inputs[i]}, double(i) / 30).front());

    vision::PersonMaskSmoother byIndex;
    std::vector<float> smoothed(inputs.size());
    std::vector<std::thread> frames;
    // Threads start from the last index. Each writes its own slot of smoothed, so the only
    // ordering comes from the indices passed to smooth.
    for (size_t i = inputs.size(); i-- > 0;) { // the last one first
        frames.emplace_back([&, i] {
            smoothed[i] = byIndex.smooth({inputs[i]}, double(i) / 30, std::int64_t(i)).front();
        });
    }
    for (auto& frame : frames)
        frame.join();
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_FLOAT_EQ(smoothed[i], expected[i]) << "frame " << i;
}

// The 20 ms hold lets frame 3 come back without frame 2, unsmoothed. Frame 2, once it arrives, is
// returned as it came and does not become the predecessor of frame 4.
TEST(PersonMaskSmoother, AMissingFrameHoldsTheNextOnlyForAWhile) {
    struct Step {
        const char* what;
        std::optional<std::int64_t> index;
        std::optional<float> input; // nothing: the frame's segmentation failed
        float expected;
    };
    const Step steps[] = {
        {"the first frame", 0, 0.5f, 0.5f},
        {"the next one follows it", 1, 0.6f, 0.55f},
        {"frame 2 never comes: 3 starts afresh", 3, 0.6f, 0.6f},
        {"frame 2 after all: left as it came", 2, 0.1f, 0.1f},
        {"frame 4 follows 3, not the late one", 4, 0.7f, 0.65f},
        {"frame 5 without a mask takes its turn", 5, std::nullopt, 0},
        {"so frame 6 starts afresh", 6, 0.2f, 0.2f},
        {"without an index, by time", std::nullopt, 0.3f, 0.25f},
    };
    vision::PersonMaskSmoother smoother(std::chrono::milliseconds(20));
    double seconds = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Indexed steps take time index / 30. The unindexed step follows frame 6 by 1/30 s, at
        // 7/30, and 0.3 moves from 0.2 to 0.25.
        seconds = step.index ? double(*step.index) / 30 : seconds + 1.0 / 30;
        if (!step.input) {
            // skip marks a failed frame's turn as taken, so frame 6 has no smoothed predecessor
            // and starts afresh.
            smoother.skip(*step.index);
            continue;
        }
        auto smoothed = smoother.smooth({*step.input}, seconds, step.index);
        ASSERT_EQ(smoothed.size(), 1u);
        EXPECT_NEAR(smoothed.front(), step.expected, 1e-4);
    }
}
