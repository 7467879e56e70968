#include "EngineTestFolders.h"
#include "engine/CXETextLayer.h"
#include "engine/KVVideoManager.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "media/FileType.h"
#include "media/VideoCompositionLayerInstruction.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

using namespace lumora;
using gfx::AffineTransform;
using media::MediaType;
using media::Time;
namespace fx = lumora::testing;

namespace {

// A short silent track stands in for the app's own: a clip longer than it
// cannot take its silence, which is how an insertion fails here.
const double silenceSeconds = 1.5;

// The program's resources folder, holding only that short silence. The bundle
// reads LUMORA_RESOURCES once per process, on first use, so the folder is
// named while the program starts, before any test (in whatever order) can
// reach the bundle, and it lives as long as the program, outside every
// test's own sandbox.
const fx::TestSandbox& resourcesSandbox() {
    static const fx::TestSandbox sandbox;
    return sandbox;
}
[[maybe_unused]] const bool resourcesNamed =
    setenv("LUMORA_RESOURCES", resourcesSandbox().path().c_str(), 1) == 0;

bool writeResources() {
    static const bool written = fx::writeM4a(resourcesSandbox().url("silence.mp3"), 44100,
                                             fx::makeTone(2, 44100, silenceSeconds, 440, 0.0));
    return written;
}

struct MergeResult {
    std::optional<foundation::Url> url;
    std::optional<foundation::Error> error;
    bool onMainQueue = false;
    bool called = false;
};

// Where every merge writes its movie.
foundation::Url mergedVideo() {
    return foundation::Url::fileUrl(
        foundation::FileManager::defaultManager().temporaryDirectory().path() + "mergedVideo.mp4");
}

MergeResult merge(const std::vector<std::shared_ptr<media::Asset>>& clips) {
    MergeResult result;
    int calls = 0;
    KVVideoManager::shared().mergeVideos(
        clips, false, [&](foundation::Result<foundation::Url> merged) {
            ++calls;
            result = {merged ? std::optional(merged.value()) : std::nullopt,
                      merged ? std::nullopt : std::optional(merged.error()),
                      foundation::DispatchQueue::isMainThread(), true};
        });
    fx::pumpUntil([&] { return result.called; }, std::chrono::seconds(120));
    EXPECT_EQ(calls, 1);
    return result;
}

struct Picture {
    std::shared_ptr<media::PixelBuffer> buffer;
    double time = 0;
};

std::vector<Picture> decode(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(MediaType::Video);
    if (tracks.empty())
        return {};
    auto reader = media::AssetReader::make(asset);
    auto output = media::AssetReaderTrackOutput::make(tracks.back(), media::ReaderOutputSettings{});
    reader.value()->addOutput(output);
    reader.value()->startReading();
    std::vector<Picture> pictures;
    while (auto sample = output->copyNextSampleBuffer())
        pictures.push_back({sample->imageBuffer(), sample->presentationTimeStamp().seconds()});
    return pictures;
}

std::vector<float> decodeSound(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(MediaType::Audio);
    if (tracks.empty())
        return {};
    auto reader = media::AssetReader::make(asset);
    media::ReaderOutputSettings settings;
    settings.sampleRate = 44100;
    settings.channelCount = 1;
    auto output = media::AssetReaderTrackOutput::make(tracks.front(), settings);
    reader.value()->addOutput(output);
    reader.value()->startReading();
    std::vector<float> samples;
    while (auto sample = output->copyNextSampleBuffer()) {
        const auto* data = reinterpret_cast<const float*>(sample->planes()[0].data());
        samples.insert(samples.end(), data, data + sample->frameCount());
    }
    return samples;
}

double loudness(const std::vector<float>& samples, double from, double to) {
    size_t a = size_t(from * 44100), b = std::min(samples.size(), size_t(to * 44100));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// How far the output picture is from the source picture drawn with the
// transform (mean luma difference where the source lands), and the
// brightest luma where it does not land (which must be black).
struct Match {
    double difference = 0;
    int brightestOutside = 0;
};

Match compare(const media::PixelBuffer& output, const media::PixelBuffer* source,
              const AffineTransform& transform) {
    Match match;
    AffineTransform inverse = transform.inverted();
    double sum = 0;
    long count = 0;
    for (int y = 0; y < output.height(); ++y) {
        const uint8_t* row = output.planeData(0) + size_t(y) * output.bytesPerRow(0);
        for (int x = 0; x < output.width(); ++x) {
            auto landsInside = [&](gfx::Point p) {
                gfx::Point s = inverse.apply(p);
                return source && s.x >= 0 && s.y >= 0 && s.x < source->width() &&
                       s.y < source->height();
            };
            gfx::Point p{x + 0.5, y + 0.5};
            gfx::Point s = inverse.apply(p);
            if (!landsInside(p)) {
                // Right beside an edge that falls between pixels, the
                // encoder's blur may show a little of the picture.
                bool besideEdge = landsInside({p.x - 2, p.y}) || landsInside({p.x + 2, p.y}) ||
                                  landsInside({p.x, p.y - 2}) || landsInside({p.x, p.y + 2});
                if (!besideEdge)
                    match.brightestOutside = std::max(match.brightestOutside, int(row[x]));
                continue;
            }
            // Skip samples right on a block edge of the pattern: scaling
            // blurs those.
            int sx = int(s.x), sy = int(s.y);
            const uint8_t* src = source->planeData(0) + size_t(sy) * source->bytesPerRow(0);
            int left = src[std::max(0, sx - 2)], right = src[std::min(source->width() - 1, sx + 2)];
            const uint8_t* up =
                source->planeData(0) + size_t(std::max(0, sy - 2)) * source->bytesPerRow(0);
            const uint8_t* down =
                source->planeData(0) +
                size_t(std::min(source->height() - 1, sy + 2)) * source->bytesPerRow(0);
            if (std::abs(left - right) > 40 || std::abs(up[sx] - down[sx]) > 40)
                continue;
            sum += std::abs(int(row[x]) - int(src[sx]));
            ++count;
        }
    }
    match.difference = count ? sum / double(count) : 0;
    return match;
}

struct ClipSpec {
    int width;
    int height;
    int frames; // at 10 a second
    bool tone;
    std::optional<AffineTransform> transform;
};

struct PlacedClip {
    int clip;                  // index into the clips
    AffineTransform transform; // the layer transform the merge must use
};

struct MergeCase {
    const char* name;
    std::vector<ClipSpec> clips;
    gfx::Size renderSize;
    std::vector<PlacedClip> placed; // in movie order
    bool expectLoadError = false;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << c.name;
}

AffineTransform placed(AffineTransform t, double r, double tx, double ty) {
    return t.concatenating(AffineTransform::makeScale(r, r))
        .concatenating(AffineTransform::makeTranslation(tx, ty));
}

const AffineTransform portrait{0, 1, -1, 0, 108, 0};

} // namespace

class ClipMerge : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(writeResources());
    }

    std::shared_ptr<media::Asset> clip(const std::string& name, const ClipSpec& shape) {
        fx::VideoFixture fixture;
        fixture.width = shape.width;
        fixture.height = shape.height;
        fixture.frameTimes = fx::regularTimes(shape.frames, 1, 10);
        fixture.transform = shape.transform;
        fixture.withTone = shape.tone;
        fixture.keyFrameInterval = 5;
        auto url = scratch(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return media::Asset::make(url);
    }
};

TEST_F(ClipMerge, LayerTransformsOfTheWorkedExamples) {
    auto small = clip("720.mov", {1280, 720, 1, false, std::nullopt});
    auto turned =
        clip("portrait.mov", {1920, 1080, 1, false, AffineTransform{0, 1, -1, 0, 1080, 0}});
    auto wide = clip("2160.mov", {3840, 2160, 1, false, std::nullopt});
    auto upsideDown = clip("half.mov", {160, 90, 1, false, AffineTransform{-1, 0, 0, -1, 160, 90}});
    auto turnedNoOffset =
        clip("portrait0.mov", {1920, 1080, 1, false, AffineTransform{0, 1, -1, 0, 0, 0}});
    auto upsideDownNoOffset =
        clip("half0.mov", {160, 90, 1, false, AffineTransform{-1, 0, 0, -1, 0, 0}});
    media::CompositionTrack track(MediaType::Video, 7);
    Time at = Time::make(3, 2);

    struct Case {
        std::shared_ptr<media::Asset> asset;
        gfx::Size renderSize;
        AffineTransform expected;
    } cases[] = {
        // 1280x720 beside 1920x1080: r = 1.5, T0 = (0, 0).
        {small, {1920, 1080}, AffineTransform{1.5, 0, 0, 1.5, 0, 0}},
        // The portrait clip alone fills its own frame, whole.
        {turned, {1080, 1920}, placed({0, 1, -1, 0, 1080, 0}, 1, 0, 0)},
        // After a 3840x2160 clip: fitted whole, r = 1.125, centred.
        {turned, {3840, 2160}, placed({0, 1, -1, 0, 1080, 0}, 1.125, 1312.5, 0)},
        {wide, {3840, 2160}, AffineTransform{1, 0, 0, 1, 0, 0}},
        // Half turn: upright again, filling the frame like its upright twin.
        {upsideDown, {320, 180}, AffineTransform{-2, 0, 0, -2, 320, 180}},
        // Turned with no offset, as most phones write it: placed the same.
        {turnedNoOffset, {1080, 1920}, placed({0, 1, -1, 0, 1080, 0}, 1, 0, 0)},
        {upsideDownNoOffset, {320, 180}, AffineTransform{-2, 0, 0, -2, 320, 180}},
    };
    for (const auto& c : cases) {
        auto layer = KVVideoManager::shared().layerInstruction(track, *c.asset, c.renderSize, at);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->trackId(), 7);
        AffineTransform t = layer->transformAt(at);
        EXPECT_NEAR(t.a, c.expected.a, 1e-9);
        EXPECT_NEAR(t.b, c.expected.b, 1e-9);
        EXPECT_NEAR(t.c, c.expected.c, 1e-9);
        EXPECT_NEAR(t.d, c.expected.d, 1e-9);
        EXPECT_NEAR(t.tx, c.expected.tx, 1e-6);
        EXPECT_NEAR(t.ty, c.expected.ty, 1e-6);
        EXPECT_EQ(layer->opacityAt(at), 1.0f);
    }
}

class ClipMergeMovies : public ClipMerge, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ClipMergeMovies, EachClipPlaysInTurnUprightAndScaled) {
    const MergeCase& c = GetParam();
    std::vector<std::shared_ptr<media::Asset>> assets;
    for (size_t i = 0; i < c.clips.size(); ++i)
        assets.push_back(clip("clip" + std::to_string(i) + ".mov", c.clips[i]));

    foundation::LogCapture capture;
    auto result = merge(assets);
    std::string log = capture.text();
    ASSERT_TRUE(result.url) << foundation::describe(result.error);
    ASSERT_FALSE(result.error) << foundation::describe(result.error);
    EXPECT_TRUE(result.onMainQueue);
    auto expectedUrl =
        foundation::FileManager::defaultManager().temporaryDirectory().path() + "mergedVideo.mp4";
    EXPECT_EQ(result.url->path(), expectedUrl);
    EXPECT_NE(log.find("Exported file: " + result.url->absoluteString() + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Load track error") != std::string::npos, c.expectLoadError) << log;
    // The line says what failed to go in.
    EXPECT_EQ(log.find("Load track error\n"), std::string::npos) << log;

    auto movie = media::Asset::make(*result.url);
    auto videoTracks = movie->tracks(MediaType::Video);
    ASSERT_EQ(videoTracks.size(), 1u);
    EXPECT_EQ(videoTracks[0]->naturalSize().width, c.renderSize.width);
    EXPECT_EQ(videoTracks[0]->naturalSize().height, c.renderSize.height);
    ASSERT_EQ(movie->tracks(MediaType::Audio).size(), 1u);

    // Where each placed clip starts: one after another, by clip duration
    // (a clip's sound may run a little past its pictures).
    std::vector<double> starts;
    double total = 0;
    for (const auto& p : c.placed) {
        starts.push_back(total);
        total += assets[size_t(p.clip)]->duration().seconds();
    }
    EXPECT_NEAR(movie->duration().seconds(), total, 0.05);

    auto output = decode(*result.url);
    ASSERT_EQ(long(output.size()), std::lround(std::ceil(total * 30 - 1e-9)));
    std::vector<std::vector<Picture>> sources;
    for (const auto& asset : assets)
        sources.push_back(decode(asset->url()));
    for (size_t i = 0; i < output.size(); ++i) {
        double t = double(i) / 30;
        EXPECT_NEAR(output[i].time, t, 0.002);
        size_t k = 0;
        while (k + 1 < starts.size() && t >= starts[k + 1] - 1e-9)
            ++k;
        const auto& frames = sources[size_t(c.placed[k].clip)];
        long index = long(std::floor((t - starts[k]) * 10 + 1e-6));
        const media::PixelBuffer* source =
            index < long(frames.size()) ? frames[size_t(index)].buffer.get() : nullptr;
        Match match = compare(*output[i].buffer, source, c.placed[k].transform);
        EXPECT_LT(match.difference, 12)
            << c.name << ": frame " << i << " against clip " << k << " frame " << index;
        EXPECT_LT(match.brightestOutside, 40) << c.name << ": frame " << i;
    }

    // Each clip's sound under its own pictures: a tone or silence.
    auto sound = decodeSound(*result.url);
    for (size_t k = 0; k < c.placed.size(); ++k) {
        double from = starts[k] + 0.1,
               to = starts[k] + assets[size_t(c.placed[k].clip)]->duration().seconds() - 0.1;
        double level = loudness(sound, from, to);
        if (c.clips[size_t(c.placed[k].clip)].tone)
            EXPECT_GT(level, 0.2) << c.name << ": clip " << k;
        else
            EXPECT_LT(level, 0.01) << c.name << ": clip " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipMergeMovies,
    ::testing::Values(
        MergeCase{"two upright sizes",
                  {{128, 72, 10, true, std::nullopt}, {192, 108, 10, false, std::nullopt}},
                  {192, 108},
                  {{0, AffineTransform{1.5, 0, 0, 1.5, 0, 0}}, {1, AffineTransform{}}}},
        MergeCase{"portrait",
                  {{192, 108, 10, false, portrait}},
                  {108, 192},
                  {{0, placed(portrait, 1, 0, 0)}}},
        MergeCase{"portrait without offset",
                  {{192, 108, 10, false, AffineTransform{0, 1, -1, 0, 0, 0}}},
                  {108, 192},
                  {{0, placed(portrait, 1, 0, 0)}}},
        MergeCase{"wide then portrait",
                  {{384, 216, 6, false, std::nullopt}, {192, 108, 8, true, portrait}},
                  {384, 216},
                  {{0, AffineTransform{}}, {1, placed(portrait, 1.125, 131.25, 0)}}},
        MergeCase{"equal heights",
                  {{160, 90, 6, false, std::nullopt}, {192, 90, 6, false, std::nullopt}},
                  {160, 90},
                  {{0, AffineTransform{}}, {1, AffineTransform{1, 0, 0, 1, -16, 0}}}},
        // The middle clip is longer than the silent track: it is left out
        // and the last clip starts where it would have started.
        MergeCase{"failed insertion",
                  {{160, 90, 8, true, std::nullopt},
                   {160, 90, 20, false, std::nullopt},
                   {160, 90, 7, false, std::nullopt}},
                  {160, 90},
                  {{0, AffineTransform{}}, {2, AffineTransform{}}},
                  true}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

namespace {

// Sets the media time scale of the file's first track (its video) to
// `timescale`, leaving every duration and sample delta as written, and
// drops its edit list: its header and samples then claim far longer than
// the file says it lasts.
bool patchTrackTimescale(const foundation::Url& url, uint32_t timescale) {
    std::ifstream in(url.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t box = bytes.find("mdhd");
    if (box == std::string::npos || box + 32 > bytes.size())
        return false;
    size_t field = box + 4 + 4 + (bytes[box + 4] == 1 ? 16 : 8);
    for (int i = 0; i < 4; ++i)
        bytes[field + size_t(i)] = char((timescale >> (8 * (3 - i))) & 0xff);
    // Without its edit list, nothing but the movie header bounds the track.
    if (size_t edits = bytes.find("edts"); edits != std::string::npos)
        bytes.replace(edits, 4, "free");
    return fx::writeBytes(url, bytes);
}

// Where the white quarter of a decoded picture lies: 0 top left, 1 top
// right, 2 bottom left, 3 bottom right; -1 when no quarter alone is white.
int whiteQuarter(const media::PixelBuffer& picture) {
    int w = picture.width(), h = picture.height(), found = -1;
    for (int q = 0; q < 4; ++q) {
        // The middle of the quarter, clear of the blurred edges.
        int x0 = (q % 2) * w / 2 + w / 8, y0 = (q / 2) * h / 2 + h / 8;
        long sum = 0, count = 0;
        for (int y = y0; y < y0 + h / 4; ++y)
            for (int x = x0; x < x0 + w / 4; ++x, ++count)
                sum += picture.planeData(0)[size_t(y) * picture.bytesPerRow(0) + size_t(x)];
        double mean = double(sum) / double(count);
        if (mean > 180)
            found = found == -1 ? q : -2;
        else if (mean > 60)
            return -1;
    }
    return found < 0 ? -1 : found;
}

} // namespace

// A clip enters the movie from its first picture for as long as its
// pictures last: neither the time its recording started at nor a header
// claiming hours turns into black.
// A file the system keeps for itself: the line says why it stayed.
TEST_F(ClipMerge, AFileThatCannotBeRemovedSaysWhy) {
    foundation::LogCapture capture;
    KVVideoManager::shared().removeFileIfExists(foundation::Url::fileUrl("/proc/self/stat"));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << capture.text();
    const std::string line = "Failed to delete file: ";
    EXPECT_EQ(lines[0].rfind(line, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("/proc/self/stat"), std::string::npos) << lines[0];
}

TEST_F(ClipMerge, EachClipEntersFromItsFirstPictureForItsRealLength) {
    struct Case {
        const char* name;
        std::vector<Time> times; // of the first clip, at 10 a second
        media::FileType fileType;
        uint32_t patchedTimescale; // 0: as written
        double firstLength;        // how long the first clip lasts in the movie
        bool firstClipMoves;       // whether its pictures change as it plays
    } cases[] = {
        {"starts at 21.4 s", fx::regularTimes(20, 1, 10, 214), media::FileType::Mpeg4, 0, 2.0,
         true},
        {"starts at an hour", fx::regularTimes(10, 1, 10, 36000), media::FileType::QuickTimeMovie,
         0, 1.0, true},
        // Every sample lasts minutes at a time scale of 1; the file says it
        // lasts a second, and that bounds the clip.
        {"time scale 1", fx::regularTimes(10, 1, 10), media::FileType::Mpeg4, 1, 1.0, false},
    };
    // Index 0 draws as black, so the first clip shows 1 on, the second 101 on.
    auto shifted = [](int by) {
        return [by](media::PixelBuffer& picture, int index) {
            fx::drawFrameIndex(picture, index + by);
        };
    };
    fx::VideoFixture after;
    after.frameTimes = fx::regularTimes(10, 1, 10);
    after.drawFrame = shifted(101);
    auto secondUrl = scratch("second.mov");
    ASSERT_FALSE(fx::writeVideo(secondUrl, after));
    auto second = media::Asset::make(secondUrl);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx::VideoFixture fixture;
        fixture.frameTimes = c.times;
        fixture.fileType = c.fileType;
        fixture.withTone = true;
        fixture.keyFrameInterval = 5;
        fixture.drawFrame = shifted(1);
        auto url = scratch(std::to_string(&c - cases) +
                           (c.fileType == media::FileType::Mpeg4 ? ".mp4" : ".mov"));
        ASSERT_FALSE(fx::writeVideo(url, fixture));
        if (c.patchedTimescale) {
            ASSERT_TRUE(patchTrackTimescale(url, c.patchedTimescale));
            // The premise: its header claims hours.
            auto claimed = media::Asset::make(url)->tracks(MediaType::Video).front()->timeRange();
            EXPECT_GT(claimed.end().seconds(), 3600);
        }

        auto result = merge({media::Asset::make(url), second});
        ASSERT_TRUE(result.url);
        ASSERT_FALSE(result.error) << foundation::describe(result.error);
        double total = c.firstLength + 1.0;
        auto movie = media::Asset::make(*result.url);
        EXPECT_NEAR(movie->duration().seconds(), total, 0.05);

        auto frames = fx::readFrames(*result.url);
        ASSERT_EQ(long(frames.size()), std::lround(total * 30));
        for (size_t i = 0; i < frames.size(); ++i) {
            double t = double(i) / 30;
            int expected = t < c.firstLength - 1e-9
                               ? 1 + (c.firstClipMoves ? int(std::floor(t * 10 + 1e-6)) : 0)
                               : 101 + int(std::floor((t - c.firstLength) * 10 + 1e-6));
            EXPECT_EQ(frames[i].index, expected) << "frame " << i;
        }
    }
}

TEST_F(ClipMerge, TurnedClipsComeOutUprightWithOrWithoutAnOffset) {
    // Where a clockwise turn takes the stored top-left quarter.
    const int landsAt[4] = {0, 1, 3, 2};
    int written = 0;
    for (const auto& turned : fx::turnedRecordings()) {
        SCOPED_TRACE(turned.name);
        fx::VideoFixture fixture;
        fixture.width = 160;
        fixture.height = 90;
        fixture.frameTimes = fx::regularTimes(3, 1, 10);
        fixture.transform = turned.transform(160, 90);
        fixture.drawFrame = fx::drawWhiteTopLeftQuarter;
        auto url = scratch("turned" + std::to_string(written++) + ".mov");
        ASSERT_FALSE(fx::writeVideo(url, fixture));
        auto result = merge({media::Asset::make(url)});
        ASSERT_TRUE(result.url);
        ASSERT_FALSE(result.error) << foundation::describe(result.error);
        auto output = decode(*result.url);
        ASSERT_FALSE(output.empty());
        const media::PixelBuffer& first = *output.front().buffer;
        bool sideways = turned.quarterTurns % 2 == 1;
        EXPECT_EQ(first.width(), sideways ? 90 : 160);
        EXPECT_EQ(first.height(), sideways ? 160 : 90);
        EXPECT_EQ(whiteQuarter(first), landsAt[turned.quarterTurns]);
    }
}

TEST_F(ClipMerge, ASecondMergeReplacesTheFirstMovie) {
    auto first = merge({clip("a.mov", {160, 90, 4, false, std::nullopt})});
    ASSERT_TRUE(first.url);
    ASSERT_FALSE(first.error) << foundation::describe(first.error);
    auto second = merge({clip("b.mov", {192, 108, 3, false, std::nullopt})});
    ASSERT_TRUE(second.url);
    ASSERT_FALSE(second.error) << foundation::describe(second.error);
    EXPECT_EQ(first.url->path(), second.url->path());
    auto movie = media::Asset::make(*second.url);
    ASSERT_EQ(movie->tracks(MediaType::Video).size(), 1u);
    EXPECT_EQ(movie->tracks(MediaType::Video)[0]->naturalSize().width, 192);
    EXPECT_NEAR(movie->duration().seconds(), 0.3, 0.05);
}

TEST_F(ClipMerge, NothingToMergeReportsAnErrorOnTheMainQueue) {
    auto song = scratch("song.m4a");
    ASSERT_TRUE(fx::writeM4a(song, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    for (const auto& clips :
         {std::vector<std::shared_ptr<media::Asset>>{},
          std::vector<std::shared_ptr<media::Asset>>{media::Asset::make(song)}}) {
        auto result = merge(clips);
        EXPECT_TRUE(result.called);
        EXPECT_TRUE(result.onMainQueue);
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(result.url);
        EXPECT_FALSE(foundation::FileManager::defaultManager().fileExists(mergedVideo()));
    }
}

TEST_F(ClipMerge, MergesAtOnceEachReportTheirOwnMovie) {
    const std::vector<int> widths{160, 192};
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (int width : widths)
        clips.push_back(
            clip(std::to_string(width) + ".mov", {width, width * 9 / 16, 3, false, std::nullopt}));
    // Each completion looks at the movie while it is still its own.
    std::vector<int> reported(widths.size(), 0);
    std::vector<int> calls(widths.size(), 0);
    for (size_t k = 0; k < widths.size(); ++k)
        KVVideoManager::shared().mergeVideos(
            {clips[k]}, false, [&, k](foundation::Result<foundation::Url> merged) {
                ++calls[k];
                EXPECT_TRUE(merged) << (merged ? "" : merged.error().description());
                auto tracks = merged ? media::Asset::make(merged.value())->tracks(MediaType::Video)
                                     : std::vector<std::shared_ptr<media::AssetTrack>>{};
                reported[k] = tracks.empty() ? -1 : int(tracks[0]->naturalSize().width);
            });
    fx::pumpUntil([&] { return calls[0] && calls[1]; }, std::chrono::seconds(120));
    EXPECT_EQ(calls, std::vector<int>(widths.size(), 1));
    EXPECT_EQ(reported, widths);
}

TEST_F(ClipMerge, AnExportEndingOtherwiseThanCompletedOrFailedReportsAFailureOnce) {
    auto movie = clip("a.mov", {160, 90, 3, false, std::nullopt});
    auto cancelled = media::ExportSession::make(movie, media::ExportSession::Preset::Passthrough);
    cancelled->setOutputUrl(scratch("cancelled.mov"));
    cancelled->setOutputFileType(media::FileType::QuickTimeMovie);
    cancelled->cancelExport();
    std::promise<void> ended;
    cancelled->exportAsynchronously([&ended] { ended.set_value(); });
    ended.get_future().wait();
    ASSERT_EQ(cancelled->status(), media::ExportSession::Status::Cancelled);
    auto unstarted = media::ExportSession::make(movie, media::ExportSession::Preset::Passthrough);
    for (const auto& session : {cancelled, unstarted}) {
        int calls = 0;
        std::optional<foundation::Error> reason;
        KVVideoManager::shared().finishExport(session, scratch("mergedVideo.mp4"),
                                              [&](foundation::Result<foundation::Url> merged) {
                                                  ++calls;
                                                  if (!merged)
                                                      reason = merged.error();
                                              });
        EXPECT_EQ(calls, 1) << media::toString(session->status());
        ASSERT_TRUE(reason) << media::toString(session->status());
        EXPECT_FALSE(reason->description().empty());
    }
}

namespace {

// The first row with ink in it, or -1.
int firstInkedRow(const gfx::Image& image) {
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y).a > 128)
                return y;
    return -1;
}

// The plain drawing of the text layer, from the top of its bounds.
struct PlainTextLayer : CXETextLayer {
    void drawInContext(gfx::GraphicsContext& context) const override { drawText(context); }
};

} // namespace

TEST(CXETextLayer, DrawsItsLineInTheVerticalMiddleOfItsBounds) {
    auto draw = [](const CXETextLayer& layer) {
        auto context = gfx::GraphicsContext::imageContext({300, 120}, false, 1);
        layer.drawInContext(*context);
        return context->makeImage();
    };
    CXETextLayer centered;
    PlainTextLayer plain;
    for (CXETextLayer* layer : {&centered, static_cast<CXETextLayer*>(&plain)}) {
        layer->string = "Hello";
        layer->fontSize = 40;
        layer->bounds = gfx::Rect(0, 0, 300, 120);
    }
    int top = firstInkedRow(draw(plain));
    ASSERT_GE(top, 0);
    // Moved down by (120 - 40) / 2 - 40 / 10 = 36 points.
    EXPECT_EQ(firstInkedRow(draw(centered)), top + 36);
}
