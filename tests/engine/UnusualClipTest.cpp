// Clips as today's phones and odd files bring them: high dynamic range
// recordings and display matrices that turn nothing.

#include "AVUtilities/AVUtilities.h"
#include "EngineTestFolders.h"
#include "engine/KVVideoManager.h"
#include "foundation/DispatchQueue.h"
#include "media/Asset.h"
#include "testing/AudioFixtures.h"
#include "testing/DecodedPictures.h"
#include "testing/HdrFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

using namespace lumora;
using gfx::AffineTransform;
namespace fx = lumora::testing;

namespace {

std::string resourcesFolder() {
    static const fx::TestSandbox sandbox;
    static const std::string folder = [] {
        fx::writeM4a(sandbox.url("silence.mp3"), 44100, fx::makeTone(2, 44100, 2, 440, 0.0));
        return sandbox.path();
    }();
    return folder;
}

} // namespace

class UnusualClips : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The bundle reads this once per process, on first use: ctest runs
        // every test in a process of its own.
        setenv("LUMORA_RESOURCES", resourcesFolder().c_str(), 1);
    }

    // writeHdrClip returns an optional error text that is empty on success; gtest evaluates the
    // streamed message only when the expectation fails, so it reads the text only when one is
    // there.
    foundation::Url hdrClip(const std::string& name, fx::HdrClip clip) {
        auto url = scratch(name);
        auto failed = fx::writeHdrClip(url, clip);
        EXPECT_FALSE(failed) << *failed;
        return url;
    }

    // regularTimes(4, 1, 10) gives four frames at 10 a second; a nullopt matrix writes the clip
    // with no display matrix at all.
    foundation::Url indexedClip(const std::string& name, std::optional<AffineTransform> matrix) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(4, 1, 10);
        fixture.transform = matrix;
        auto url = scratch(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    // The frame reversal, as the editor starts it.
    foundation::Url reversed(const foundation::Url& source) {
        // The output's name is taken from the source's, so each clip reversed in one test gets a
        // file of its own.
        auto output = scratch("reversed-" + source.lastPathComponent());
        std::promise<bool> done;
        // The callback only fulfils the promise; get() then blocks the test thread until the
        // reversal reports, and the Outcome is turned into success or failure.
        AVUtilities::reverseFrames(
            media::Asset::make(source), output,
            [&done](AVUtilities::Outcome outcome) { done.set_value(bool(outcome)); });
        EXPECT_TRUE(done.get_future().get()) << source.path();
        return output;
    }

    foundation::Url merged(const std::vector<foundation::Url>& clips) {
        std::vector<std::shared_ptr<media::Asset>> assets;
        for (const auto& url : clips)
            assets.push_back(media::Asset::make(url));
        std::optional<foundation::Result<foundation::Url>> result;
        KVVideoManager::shared().mergeVideos(
            assets, false, [&](foundation::Result<foundation::Url> movie) { result = movie; });
        // Unlike the reversal, this waits by running the main loop for up to 120 seconds, so a
        // callback delivered on the main queue can arrive.
        fx::pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(120));
        EXPECT_TRUE(result && *result) << (result && !*result ? result->error().message : "");
        // On failure a path to a file that does not exist is returned, so the checks that read it
        // fail instead of the test crashing.
        return result && *result ? result->value() : scratch("none");
    }
};

TEST_F(UnusualClips, ReversedAndMergedHdrClipsComeOutSdr) {
    auto hlg = hdrClip("hlg.mp4", {fx::HdrCoding::Hlg});
    auto pq = hdrClip("pq.mp4", {fx::HdrCoding::Pq});
    for (const auto& clip : {hlg, pq}) {
        auto pictures = fx::readPictures(reversed(clip));
        // Each HDR fixture reverses to three pictures; the middle one is checked, away from either
        // end.
        ASSERT_EQ(pictures.size(), 3u);
        fx::expectShowsHdrSource(*pictures[1].picture, "reversed " + clip.lastPathComponent());
    }
    // Three pictures of each at 30 a second, one clip after the other.
    auto pictures = fx::readPictures(merged({hlg, pq}));
    // Pictures 0 to 2 come from the HLG clip and 3 to 5 from the PQ clip, so indices 1 and 4 fall
    // in the middle of each.
    ASSERT_EQ(pictures.size(), 6u);
    fx::expectShowsHdrSource(*pictures[1].picture, "merged, from the HLG clip");
    fx::expectShowsHdrSource(*pictures[4].picture, "merged, from the PQ clip");
}

TEST_F(UnusualClips, ReversalsAndMergesAreTaggedSdrAsTheirOwnPicturesAre) {
    struct Case {
        foundation::Url clip;
        std::string tag; // primaries, transfer and matrix alike
    };
    // High definition HDR becomes BT.709; a small SDR clip of our writer
    // keeps SMPTE 170M, as every small export carries.
    for (const auto& c : {Case{hdrClip("hd.mp4", {fx::HdrCoding::Hlg, 1280, 720, 2}), "bt709"},
                          Case{indexedClip("small.mov", std::nullopt), "smpte170m"}}) {
        // The reversal and a merge of the one clip must both carry the same tag in all three
        // fields.
        for (const auto& movie : {reversed(c.clip), merged({c.clip})}) {
            auto tags = fx::videoColorTags(movie);
            ASSERT_TRUE(tags);
            EXPECT_EQ(tags->primaries, c.tag) << movie.path();
            EXPECT_EQ(tags->transfer, c.tag) << movie.path();
            EXPECT_EQ(tags->matrix, c.tag) << movie.path();
        }
    }
}

TEST_F(UnusualClips, AnUnusableDisplayMatrixCountsAsNone) {
    int made = 0;
    for (AffineTransform matrix :
         {AffineTransform{0, 0, 0, 0, 0, 0}, AffineTransform{2, 0, 0, 2, 0, 0}}) {
        // The counter gives each clip its own name, odd1.mov and then odd2.mov, so the second does
        // not overwrite the first.
        auto clip = indexedClip("odd" + std::to_string(++made) + ".mov", matrix);
        auto backwards = reversed(clip);
        EXPECT_FALSE(fx::storedDisplayMatrix(backwards));
        std::vector<int> shown;
        for (const auto& frame : fx::readFrames(backwards))
            shown.push_back(frame.index);
        // The four frames come back reversed, so the stored pictures were read in spite of the
        // matrix.
        EXPECT_EQ(shown, (std::vector<int>{3, 2, 1, 0}));
        // The merge shows the stored pictures, not black.
        shown.clear();
        for (const auto& frame : fx::readFrames(merged({clip})))
            shown.push_back(frame.index);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), 0);
        EXPECT_EQ(shown.back(), 3);
        // Together with the first and last indices, this requires every merged frame to read as
        // one of the clip's pictures rather than as the reader's -1.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0);
    }
}
