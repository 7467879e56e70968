/*
 * Tests the video watermark processor on short synthetic clips. Each clip gets a solid-colour
 * image element burned in, and the test waits on a promise until the completion hands back the
 * output file. Decoded pixels of source and output are then compared inside and outside the
 * element's rectangle. Other checks cover frame order and times, transform, size, audio tracks,
 * single blending of a half-transparent colour, sound level, a single completion off the caller's
 * thread with the processor released afterwards, and failure for inputs that hold no video.
 */
#include "vision/VideoWatermarkProcessor.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "testing/AudioFixtures.h"
#include "testing/DecodedPictures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "vision/WatermarkElement.h"
#include "vision/WatermarkMediaItem.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Between the inner halves of the frame-index blocks, so every frame's
// index stays readable under the element.
const gfx::Rect ElementFrame{32, 24, 16, 12};

// What one completion reported: its result, and whether it ran on the thread that called process.
struct Outcome {
    foundation::Result<foundation::Url> result = foundation::Error{"test", 0, "never called"};
    bool onCallerThread = true;
};

// Builds a 4x4 image of one straight (not premultiplied) colour: 16 pixels of 4 bytes, 64 bytes in
// all.
gfx::Image solid(gfx::Rgba8 straight) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {straight.r, straight.g, straight.b, straight.a});
    return gfx::Image::fromStraightPixels(4, 4, pixels);
}

foundation::Url writeClip(const std::string& name, bool withTone,
                          std::optional<gfx::AffineTransform> transform = {}) {
    // Writes clip.mov into a scratch folder named after the case, with or without a tone and with
    // an optional preferred transform.
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(30, 1, 30);
    fixture.withTone = withTone;
    fixture.transform = transform;
    auto url = fx::scratchFolder(name).appendingPathComponent("clip.mov");
    auto error = fx::writeVideo(url, fixture);
    // A write failure is only a non-fatal expectation, so the url is still returned and the
    // caller's later assertions report the damage.
    EXPECT_FALSE(error) << *error;
    return url;
}

// Runs one burn-in without keeping the processor and waits for its end.
Outcome burnIn(const foundation::Url& clip, gfx::Image picture, gfx::Rect frame) {
    auto item = vision::WatermarkMediaItem::withUrl(clip);
    EXPECT_TRUE(item);
    auto element = vision::WatermarkElement::withImage(std::move(picture));
    element->setFrame(frame);
    item->addElements({element});
    std::promise<Outcome> done;
    // Captured here so the completion can tell whether it runs on the same thread.
    auto caller = std::this_thread::get_id();
    // The processor is a temporary dropped as soon as process returns, so the burn-in has to
    // finish without an outside owner.
    vision::VideoWatermarkProcessor::make()->process(
        item, [&done, caller](foundation::Result<foundation::Url> result) {
            done.set_value({std::move(result), std::this_thread::get_id() == caller});
        });
    auto finished = done.get_future();
    // Bounded wait, so a completion that never comes fails the test.
    EXPECT_EQ(finished.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    return finished.get();
}

// Largest per-channel difference, ignoring alpha; for example (20,180,160) against (25,170,160)
// gives 10.
int difference(gfx::Rgba8 a, gfx::Rgba8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Mean colour errors inside the element and elsewhere. The small patch's
// colour loses a few levels to the encoder's coarse chroma beside the
// blocks' sharp edges, so no single pixel decides.
struct FrameErrors {
    double inside = 0;
    double outside = 0;
};

// `expected` gives the pixel under the element from the source's pixel.
FrameErrors compare(const media::PixelBuffer& source, const media::PixelBuffer& output,
                    const std::function<gfx::Rgba8(gfx::Rgba8)>& expected) {
    FrameErrors errors;
    // Shrinking by 2 keeps a 12x8 area from (34,26). Growing by 4 gives a 24x20 area from (28,20).
    // Pixels in the ring between them are counted nowhere, because the encoder smears the
    // element's edges.
    const gfx::Rect inner = ElementFrame.insetBy(2, 2);
    const gfx::Rect blurred = ElementFrame.insetBy(-4, -4);
    long insideSum = 0, insideCount = 0, outsideSum = 0, outsideCount = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // Pixel centres are tested, so a pixel on a rectangle's border falls cleanly on one
            // side.
            gfx::Point p{x + 0.5, y + 0.5};
            gfx::Rgba8 was = fx::pixelAt(source, x, y), is = fx::pixelAt(output, x, y);
            if (inner.contains(p)) {
                insideSum += difference(expected(was), is);
                ++insideCount;
            } else if (!blurred.contains(p)) {
                outsideSum += difference(was, is);
                ++outsideCount;
            }
        }
    }
    // With no pixel inside, the error is 255 so the inside check fails. With none outside, it is
    // 0.
    errors.inside = insideCount ? double(insideSum) / double(insideCount) : 255;
    errors.outside = outsideCount ? double(outsideSum) / double(outsideCount) : 0;
    return errors;
}

// Frame index read back from each decoded frame, in file order.
std::vector<int> indices(const foundation::Url& url) {
    std::vector<int> shown;
    for (const auto& frame : fx::readFrames(url))
        shown.push_back(frame.index);
    return shown;
}

// Presentation time of each decoded frame, in file order.
std::vector<media::Time> times(const foundation::Url& url) {
    std::vector<media::Time> shown;
    for (const auto& frame : fx::readFrames(url))
        shown.push_back(frame.time);
    return shown;
}

} // namespace

TEST(VideoWatermarkProcessor, DrawsTheElementOnEveryFrameKeepingTimesAndTransform) {
    struct Case {
        const char* name;
        bool withTone;
        std::optional<gfx::AffineTransform> transform;
    };
    const gfx::Rgba8 teal{20, 180, 160, 255};
    for (const Case& c : {Case{"plain", true, {}}, Case{"silent", false, {}},
                          Case{"portrait", true, gfx::AffineTransform{0, 1, -1, 0, 90, 0}}}) {
        SCOPED_TRACE(c.name);
        auto clip = writeClip(c.name, c.withTone, c.transform);
        Outcome outcome = burnIn(clip, solid(teal), ElementFrame);
        ASSERT_TRUE(outcome.result) << outcome.result.error().description();
        const foundation::Url& output = outcome.result.value();
        // The completion is expected to run on some other thread.
        EXPECT_FALSE(outcome.onCallerThread);

        // Expected indices 0 through 29 in order: no frame dropped, duplicated or reordered.
        std::vector<int> order(30);
        for (int i = 0; i < 30; ++i)
            order[i] = i;
        EXPECT_EQ(indices(output), order);
        EXPECT_EQ(times(output), times(clip));

        auto track = media::Asset::make(output)->tracks(media::MediaType::Video).front();
        // A clip written without a transform must come out with the identity transform.
        EXPECT_EQ(track->preferredTransform(), c.transform.value_or(gfx::AffineTransform{}));
        EXPECT_EQ(track->naturalSize(), (gfx::Size{160, 90}));
        // An audio track is expected only when the source carried a tone.
        EXPECT_EQ(media::Asset::make(output)->tracks(media::MediaType::Audio).size(),
                  c.withTone ? 1u : 0u);

        auto before = fx::readPictures(clip), after = fx::readPictures(output);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            auto errors =
                compare(*before[i].picture, *after[i].picture, [&](gfx::Rgba8) { return teal; });
            EXPECT_LE(errors.inside, 12) << "frame " << i;
            EXPECT_LE(errors.outside, 6) << "frame " << i;
        }
    }
}

TEST(VideoWatermarkProcessor, HalfTransparentElementIsMixedWithTheFrameInItsOwnColor) {
    auto clip = writeClip("half", false);
    const gfx::Rgba8 red{230, 30, 20, 128};
    Outcome outcome = burnIn(clip, solid(red), ElementFrame);
    ASSERT_TRUE(outcome.result) << outcome.result.error().description();
    // Alpha 128 is about 0.502. For example, red 230 over a black pixel gives lround(115.45) =
    // 115.
    const double a = 128 / 255.0;
    auto mixed = [&](gfx::Rgba8 below) {
        auto mix = [&](int top, int under) {
            return uint8_t(std::lround(top * a + under * (1 - a)));
        };
        // The blended output pixel is opaque.
        return gfx::Rgba8{mix(red.r, below.r), mix(red.g, below.g), mix(red.b, below.b), 255};
    };
    auto before = fx::readPictures(clip), after = fx::readPictures(outcome.result.value());
    ASSERT_EQ(after.size(), before.size());
    // Only the inside error is checked; the outside is already covered by the first test.
    for (size_t i = 0; i < after.size(); ++i) {
        // Colour premultiplied twice would be off by about 60.
        auto errors = compare(*before[i].picture, *after[i].picture, mixed);
        EXPECT_LE(errors.inside, 12) << "frame " << i;
    }
}

TEST(VideoWatermarkProcessor, KeepsTheSound) {
    auto clip = writeClip("sound", true);
    Outcome outcome = burnIn(clip, solid({255, 255, 255, 255}), ElementFrame);
    ASSERT_TRUE(outcome.result) << outcome.result.error().description();
    auto source = fx::decodeAudio(clip), burned = fx::decodeAudio(outcome.result.value());
    ASSERT_TRUE(source && burned);
    EXPECT_EQ(burned->sampleRate, source->sampleRate);
    // The lengths may differ by 2% of 44100, that is 882 samples.
    EXPECT_NEAR(double(burned->frameCount()), double(source->frameCount()), 0.02 * 44100);
    // The tone's level in the middle of the clip, away from the codec's edges.
    auto level = [](const fx::DecodedAudio& audio) {
        // Windows of 4410 samples, a tenth of a second at 44.1 kHz; the middle window is used.
        auto levels = fx::windowLevels(audio.channels[0], 4410);
        return levels[levels.size() / 2];
    };
    EXPECT_NEAR(level(*burned), level(*source), 0.03);
    // 0.5/sqrt(2), about 0.354, is the RMS of a sine with peak 0.5.
    EXPECT_NEAR(level(*source), 0.5 / std::sqrt(2.0), 0.03);
}

TEST(VideoWatermarkProcessor, CompletesOnceOnItsOwnThreadWithoutAnOwner) {
    auto clip = writeClip("owner", false);
    auto item = vision::WatermarkMediaItem::withUrl(clip);
    ASSERT_TRUE(item);
    auto element = vision::WatermarkElement::withImage(solid({0, 0, 255, 255}));
    element->setFrame(ElementFrame);
    item->addElements({element});

    // Shared and captured by value, so the counter stays valid in the completion. Only the first
    // call sets the promise, because a second set_value would throw.
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::promise<bool> done;
    std::weak_ptr<vision::VideoWatermarkProcessor> watch;
    {
        auto processor = vision::VideoWatermarkProcessor::make();
        watch = processor;
        processor->process(item, [calls, &done](foundation::Result<foundation::Url> result) {
            if (++*calls == 1)
                done.set_value(result.ok());
        });
    }
    auto finished = done.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_TRUE(finished.get());
    // The processor lets go of itself once the completion has run.
    EXPECT_TRUE(fx::pumpUntil([&] { return watch.expired(); }, std::chrono::seconds(30)));
    // A second completion would show up here even though it could not touch the promise.
    EXPECT_EQ(calls->load(), 1);
}

TEST(VideoWatermarkProcessor, NoVideoGivesNoItemAndNoItemFails) {
    auto folder = fx::scratchFolder("novideo");
    // A file with a .mov name that holds plain text, and below it an audio-only m4a. Together with
    // a missing path, none of these yields an item.
    auto text = folder.appendingPathComponent("notes.mov");
    ASSERT_TRUE(fx::writeBytes(text, "not a movie"));
    auto song = folder.appendingPathComponent("song.m4a");
    ASSERT_TRUE(fx::writeM4a(song, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    EXPECT_FALSE(vision::WatermarkMediaItem::withUrl(text));
    EXPECT_FALSE(vision::WatermarkMediaItem::withUrl(song));
    EXPECT_FALSE(vision::WatermarkMediaItem::withUrl(folder.appendingPathComponent("missing.mov")));

    std::promise<bool> done;
    // A null item still gets its completion, with a failed result.
    vision::VideoWatermarkProcessor::make()->process(
        nullptr,
        [&done](foundation::Result<foundation::Url> result) { done.set_value(result.ok()); });
    auto finished = done.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_FALSE(finished.get());
}
