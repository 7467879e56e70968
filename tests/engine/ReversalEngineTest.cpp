/*
 * Tests ReversalEngine::reverse, which takes an optional working video and reports one Result
 * through a callback on the main thread. reverseAndWait pumps the main run loop until the first
 * report and then a little longer, collecting every report and whether each one arrived on the
 * main thread. A silent clip is expected back as outputvideo.mp4 in the temporary folder. A clip
 * with sound is expected back as Documents/newVideo.mp4, with the reversed sound left at
 * reverse.m4a. The failure table blocks one step at a time and checks the error domain and the
 * ReversalFailure code, and the tests check that the working video's bytes are untouched.
 */
#include "engine/ReversalEngine.h"

#include "EngineTestFolders.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Holds every report from one reversal, so more than one entry means the callback fired twice.
// allOnMainThread starts true and stays false once any report comes off the main thread.
struct Report {
    std::vector<foundation::Result<foundation::Url>> results;
    bool allOnMainThread = true;
};

// Runs a reversal and the main queue until it reports, then a little more
// so that a second report would show.
Report reverseAndWait(const std::optional<foundation::Url>& working) {
    Report report;
    ReversalEngine::reverse(working, [&report](foundation::Result<foundation::Url> result) {
        report.allOnMainThread =
            report.allOnMainThread && foundation::DispatchQueue::isMainThread();
        report.results.push_back(std::move(result));
    });
    // Allows up to 120 s of 50 ms run-loop turns for the first report. If none arrives, results
    // stays empty and the size assertions fail rather than hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (report.results.empty() && std::chrono::steady_clock::now() < deadline)
        foundation::RunLoop::main().runOnce(0.05);
    // Five rounds of a 20 ms sleep followed by a drain of the main loop, about 100 ms in all, so a
    // late second report posted from another thread is still collected.
    for (int turn = 0; turn < 5; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        foundation::RunLoop::main().runUntilIdle();
    }
    return report;
}

// Lists frame indices in playback order, since each fixture frame shows its own index.
std::vector<int> indices(const foundation::Url& url) {
    std::vector<int> shown;
    for (const auto& frame : fx::readFrames(url))
        shown.push_back(frame.index);
    return shown;
}

// Builds the expected indices: order(4, true) is 3, 2, 1, 0 and order(4, false) is 0, 1, 2, 3.
std::vector<int> order(int count, bool reversed) {
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(reversed ? count - 1 - i : i);
    return all;
}

std::string contents(const foundation::Url& url) {
    std::ifstream in(url.path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool hasTrack(const foundation::Url& url, media::MediaType type) {
    return !media::Asset::make(url)->tracks(type).empty();
}

// Only forms a path inside FileManager's temporary directory; nothing is created.
foundation::Url temporaryFile(const std::string& name) {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        name);
}

} // namespace

class ReversalEngineTest : public EngineTest {
protected:
    // 12 frames at 12 fps, each showing its index; a tone when asked.
    foundation::Url clip(const std::string& name, bool withTone) {
        // Twelve frames a twelfth of a second apart, so the clip lasts 1 s.
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(12, 1, 12);
        fixture.withTone = withTone;
        auto url = scratch(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    // A movie holding the clip's soundtrack and no picture.
    foundation::Url soundOnly(const std::string& name) {
        // Takes the soundtrack of a toned clip and exports it alone, passthrough, as a QuickTime
        // movie. The result has sound and no picture, for the frame-reversal failure case.
        auto source = media::Asset::make(clip("source.mov", true));
        auto track = source->tracks(media::MediaType::Audio).front();
        auto composition = media::Composition::make();
        EXPECT_TRUE(composition->addMutableTrack(media::MediaType::Audio)
                        ->insertTimeRange(track->timeRange(), track, media::Time::zero()));
        auto session =
            media::ExportSession::make(composition, media::ExportSession::Preset::Passthrough);
        auto url = scratch(name);
        session->setOutputUrl(url);
        session->setOutputFileType(media::FileType::QuickTimeMovie);
        fx::exportAndWait(*session);
        EXPECT_EQ(session->status(), media::ExportSession::Status::Completed);
        return url;
    }
};

TEST_F(ReversalEngineTest, SilentClipBecomesOutputVideoWithReversedFrames) {
    auto working = clip("clip.mov", false);
    std::string before = contents(working);
    auto report = reverseAndWait(working);

    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.allOnMainThread);
    ASSERT_TRUE(report.results[0]) << report.results[0].error().description();
    // With no sound, the result goes to outputvideo.mp4 in the temporary folder.
    EXPECT_EQ(report.results[0].value(), temporaryFile("outputvideo.mp4"));
    EXPECT_EQ(indices(report.results[0].value()), order(12, true));
    EXPECT_FALSE(hasTrack(report.results[0].value(), media::MediaType::Audio));
    EXPECT_EQ(contents(working), before);
}

TEST_F(ReversalEngineTest, ClipWithSoundBecomesNewVideoWithReversedFramesAndSound) {
    auto working = clip("clip.mov", true);
    std::string before = contents(working);
    auto report = reverseAndWait(working);

    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.allOnMainThread);
    ASSERT_TRUE(report.results[0]) << report.results[0].error().description();
    auto documents = foundation::FileManager::defaultManager().documentsDirectory();
    EXPECT_EQ(report.results[0].value(), documents.appendingPathComponent("newVideo.mp4"));
    EXPECT_EQ(indices(report.results[0].value()), order(12, true));
    EXPECT_TRUE(hasTrack(report.results[0].value(), media::MediaType::Audio));
    // The reversed soundtrack stays behind in the temporary folder as reverse.m4a.
    EXPECT_TRUE(std::filesystem::exists(temporaryFile("reverse.m4a").path()));
    EXPECT_EQ(contents(working), before);
}

TEST_F(ReversalEngineTest, OutputVideoReversedAgainIsReplacedOnlyWhenDone) {
    auto first = reverseAndWait(clip("clip.mov", false));
    ASSERT_EQ(first.results.size(), 1u);
    ASSERT_TRUE(first.results[0]);
    auto output = first.results[0].value();

    // Reversing the output file itself must write back to the same path. The second pass puts the
    // frames back in their original order.
    auto second = reverseAndWait(output);
    ASSERT_EQ(second.results.size(), 1u);
    ASSERT_TRUE(second.results[0]) << second.results[0].error().description();
    EXPECT_EQ(second.results[0].value(), output);
    EXPECT_EQ(indices(output), order(12, false));
    // Nothing is left beside it but the lock by which runs take turns.
    size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(output.deletingLastPathComponent().path()))
        files += entry.path().extension() != ".lock";
    EXPECT_EQ(files, 1u);
}

TEST_F(ReversalEngineTest, EachFailedStepReportsOnceAndLeavesTheWorkingVideo) {
    enum class Working { None, Silent, WithSound, SoundOnly, NotAMovie };
    // Each row gives the working input to build, an obstruction placed after it is built, and the
    // ReversalFailure whose int value must come back as the error code.
    struct Case {
        const char* name;
        Working working;
        // Puts a folder or file where the step must write.
        std::function<void()> obstruct;
        ReversalFailure step;
    };
    auto& files = foundation::FileManager::defaultManager();
    auto blockWithFolder = [](const foundation::Url& url) {
        std::filesystem::create_directories(url.path() + "/inside");
    };
    const std::vector<Case> cases{
        {"no working video", Working::None, [] {}, ReversalFailure::NoWorkingVideo},
        {"soundtrack cannot be written", Working::WithSound,
         [&] {
             // The temporary directory's path ends in a separator, so dropping its last character
             // names the folder itself. A plain file there leaves the soundtrack export nowhere to
             // write.
             auto folder = files.temporaryDirectory().path();
             std::filesystem::remove_all(folder);
             std::ofstream(folder.substr(0, folder.size() - 1)) << "a file, not a folder";
         },
         ReversalFailure::SoundtrackExport},
        {"reversed soundtrack cannot be written", Working::WithSound,
         [&] { blockWithFolder(temporaryFile("reverse.m4a")); }, ReversalFailure::SampleReversal},
        {"no picture with sound", Working::SoundOnly, [] {}, ReversalFailure::FrameReversal},
        {"no picture without sound", Working::NotAMovie, [] {}, ReversalFailure::FrameReversal},
        {"result cannot be written", Working::WithSound,
         [&] {
             // Documents becomes a plain file, so only the final step, which writes the result
             // there, fails.
             auto documents = files.homeDirectory().path() + "/Documents";
             std::filesystem::remove_all(documents);
             std::ofstream(documents) << "a file, not a folder";
         },
         ReversalFailure::Recombination},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in fresh folders; the fixture puts the old ones back.
        std::string folder = scratch("case" + std::to_string(++number)).path();
        // Pointing the cache and data variables into this case's own folder gives the obstructions
        // below fresh directories each time.
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        std::optional<foundation::Url> working;
        switch (c.working) {
        case Working::None:
            break;
        case Working::Silent:
        case Working::WithSound:
            working =
                clip("clip" + std::to_string(number) + ".mov", c.working == Working::WithSound);
            break;
        case Working::SoundOnly:
            working = soundOnly("sound.mov");
            break;
        case Working::NotAMovie:
            working = scratch("broken.mov");
            ASSERT_TRUE(fx::writeBytes(*working, "not a movie"));
            break;
        }
        // With no working video there is nothing to compare, so this empty string is never
        // checked.
        std::string before = working ? contents(*working) : "";
        // The obstruction comes after the working video exists, so the blocked path cannot hinder
        // building the input.
        c.obstruct();

        auto report = reverseAndWait(working);
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_TRUE(report.allOnMainThread);
        ASSERT_FALSE(report.results[0]);
        EXPECT_EQ(report.results[0].error().domain, ReversalEngine::errorDomain);
        // The failed step is reported in the engine's error domain, with the enum's int value as
        // the code.
        EXPECT_EQ(report.results[0].error().code, int(c.step));
        if (working) {
            EXPECT_EQ(contents(*working), before);
        }
    }
}
