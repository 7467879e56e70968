#include "EngineTestFolders.h"
#include "engine/KVVideoManager.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "testing/ForeignClips.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"

#include <algorithm>
#include <functional>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// The merge's one report, once it came.
foundation::Result<foundation::Url>
mergedMovie(const std::vector<std::shared_ptr<media::Asset>>& clips) {
    std::optional<foundation::Result<foundation::Url>> merged;
    KVVideoManager::shared().mergeVideos(
        clips, false, [&merged](foundation::Result<foundation::Url> result) { merged = result; });
    fx::pumpUntil([&merged] { return merged.has_value(); }, std::chrono::seconds(120));
    return merged.value_or(foundation::Error{"test", 1, "the merge never reported"});
}

bool logged(const foundation::LogCapture& log, const std::string& part) {
    auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

struct UnreadableClip {
    const char* what;
    std::function<bool(const foundation::Url&)> write;
};

} // namespace

class ClipMergePictures : public EngineTest {};

// A clip whose pictures cannot be read adds no black to the movie, however
// long its header says it is: it is left out and the log says why.
TEST_F(ClipMergePictures, AClipWithoutAReadablePictureIsLeftOutWithItsReason) {
    // One second at 10 a second; index 0 draws as black, so it shows 1 on.
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    fixture.withTone = true;
    fixture.drawFrame = [](media::PixelBuffer& picture, int index) {
        fx::drawFrameIndex(picture, index + 1);
    };
    auto goodUrl = scratch("good.mov");
    ASSERT_FALSE(fx::writeVideo(goodUrl, fixture));

    const UnreadableClip cases[] = {
        {"a header claiming 300 s with no picture after it",
         [](const foundation::Url& url) { return fx::writeHeaderOnlyMovie(url, 300); }},
        {"a movie whose every picture is blank bytes",
         [](const foundation::Url& url) { return fx::writeMovieWithBlankedPictures(url, 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto badUrl = scratch("bad.mov");
        ASSERT_TRUE(c.write(badUrl));
        auto bad = media::Asset::make(badUrl);
        ASSERT_EQ(bad->tracks(media::MediaType::Video).size(), 1u); // the premise

        auto readable = KVVideoManager::readablePicture(*bad);
        ASSERT_FALSE(readable);
        EXPECT_NE(readable.error().description().find("bad.mov"), std::string::npos);

        foundation::LogCapture log;
        auto merged = mergedMovie({bad, media::Asset::make(goodUrl), bad});
        ASSERT_TRUE(merged) << merged.error().description();
        EXPECT_NEAR(media::Asset::make(merged.value())->duration().seconds(), 1.0, 0.05);
        auto frames = fx::readFrames(merged.value());
        ASSERT_EQ(frames.size(), 30u);
        EXPECT_EQ(frames.front().index, 1) << "the movie starts with black";
        EXPECT_TRUE(logged(log, "Load track error: \"bad.mov\" has no picture"));

        // Alone, it makes no movie at all, and the merge says why.
        auto nothing = mergedMovie({bad, bad});
        ASSERT_FALSE(nothing);
        EXPECT_NE(nothing.error().description().find("bad.mov"), std::string::npos);
    }
}
