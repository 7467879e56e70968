#include "EngineTestFolders.h"
#include "engine/ReversalEngine.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

std::vector<foundation::Result<foundation::Url>> reverseAndWait(const foundation::Url& working) {
    std::vector<foundation::Result<foundation::Url>> results;
    ReversalEngine::reverse(working, [&results](foundation::Result<foundation::Url> result) {
        results.push_back(std::move(result));
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (results.empty() && std::chrono::steady_clock::now() < deadline)
        foundation::RunLoop::main().runOnce(0.05);
    return results;
}

bool logged(const foundation::LogCapture& capture, const std::string& line) {
    auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string temporaryPath(const std::string& name) {
    return foundation::FileManager::defaultManager()
        .temporaryDirectory()
        .appendingPathComponent(name)
        .path();
}

} // namespace

class ReversalHardening : public EngineTest {};

TEST_F(ReversalHardening, SoundWithoutPictureFailsBeforeTheSoundtrackIsTouched) {
    auto working = scratch("sound-only.m4a");
    ASSERT_TRUE(fx::writeM4a(working, 44100, fx::makeTone(1, 44100, 2.0, 440.0, 0.5)));
    foundation::LogCapture capture;

    auto results = reverseAndWait(working);

    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().code, int(ReversalFailure::FrameReversal));
    EXPECT_TRUE(logged(capture, "could not retrieve the video track."));
    EXPECT_FALSE(std::filesystem::exists(temporaryPath("out.m4a")));
    EXPECT_FALSE(std::filesystem::exists(temporaryPath("reverse.m4a")));
    EXPECT_TRUE(std::filesystem::exists(working.path()));
}
