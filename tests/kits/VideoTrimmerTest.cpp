/*
 * Tests the video editor controller: which files it accepts, how its selection snaps to frames and
 * respects the maximum duration, and how save and cancel reach its delegate. It also checks the
 * trimmed output's frames and size, and how the picture sits on the stage. Fixture clips are
 * written once per test program into the sandbox and reused. The save tests pump the driver and
 * sleep in short turns until the recorder hears a save or a failure.
 */
#include "KitsTestSupport.h"
#include "foundation/Log.h"
#include "kits/VideoEditorController.h"
#include "kits/VideoEditorControllerDelegate.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "player/VideoFrameView.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/UiTestDriver.h"
#include "vision/VideoTrimExport.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace lumora;
namespace fx = lumora::testing;
using media::Time;

namespace {

// 30 frames at 10 a second, each showing its index, with a tone.
foundation::Url shortClip() {
    // The static is built on first call only, so every test shares one written file.
    static const foundation::Url url = [] {
        auto made =
            foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/short.mov");
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(30, 1, 10);
        fixture.withTone = true;
        // Passes when writeVideo returns false, which this test reads as the clip having been
        // written.
        EXPECT_FALSE(fx::writeVideo(made, fixture));
        return made;
    }();
    return url;
}

// Longer than the trimmer takes: 400 one-second frames.
foundation::Url longClip() {
    static const foundation::Url url = [] {
        auto made =
            foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/long.mov");
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(400, 1, 1);
        fixture.keyFrameInterval = 30;
        EXPECT_FALSE(fx::writeVideo(made, fixture));
        return made;
    }();
    return url;
}

foundation::Url output(const std::string& name) {
    return foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/" + name);
}

gfx::Size videoSize(const foundation::Url& url) {
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Video);
    // Gives an empty size when the file has no video track.
    return tracks.empty() ? gfx::Size{} : tracks.front()->naturalSize();
}

// Keeps the last saved path or error and counts cancels, so a test can tell which outcome
// happened.
struct Recorder : kits::VideoEditorControllerDelegate {
    std::optional<std::string> savedPath;
    std::optional<foundation::Error> failure;
    int cancels = 0;
    void videoEditorControllerDidSave(kits::VideoEditorController&,
                                      const std::string& path) override {
        savedPath = path;
    }
    void videoEditorControllerDidFail(kits::VideoEditorController&,
                                      const foundation::Error& error) override {
        failure = error;
    }
    void videoEditorControllerDidCancel(kits::VideoEditorController&) override { ++cancels; }
};

} // namespace

// A text file and a missing file are both rejected; only the readable clip is accepted.
TEST(VideoEditor, EditsOnlyFilesWithAReadableVideo) {
    auto text = output("notes.txt");
    std::ofstream(text.path()) << "no video";
    EXPECT_TRUE(kits::VideoEditorController::canEditVideoAtPath(shortClip().path()));
    EXPECT_FALSE(kits::VideoEditorController::canEditVideoAtPath(text.path()));
    EXPECT_FALSE(kits::VideoEditorController::canEditVideoAtPath(output("missing.mov").path()));
}

class VideoEditorScreen : public KitsTest {};

TEST_F(VideoEditorScreen, SelectionSnapsToFramesAndStaysWithinTheMaximum) {
    auto editor = std::make_shared<kits::VideoEditorController>();
    editor->videoPath = longClip().path();
    // At 350 s against a 400-frame clip, the initial selection covers the first 350 s.
    editor->videoMaximumDuration = 350;
    screen->present(editor, false);
    lumora::foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(editor->selectionStart(), Time::zero());
    EXPECT_EQ(editor->selectionEnd(), Time::make(350, 1));

    editor->selectRange(Time::make(23, 10), Time::make(57, 10));
    // The 2.3 s start moves forward to the 3 s frame boundary.
    EXPECT_EQ(editor->selectionStart(), Time::make(3, 1));
    // Frames 3, 4 and 5 are kept: the selection ends where frame 6 starts.
    EXPECT_EQ(editor->selectionEnd(), Time::make(6, 1));

    // Dragging the end handle to the far right stops at 350 s.
    editor->selectRange(Time::make(10, 1), Time::make(11, 1));
    fx::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.drag(editor->endHandle(), {2000, 0}));
    // Checked as the span from start to end, which must equal the 350 s maximum.
    EXPECT_EQ(editor->selectionEnd() - editor->selectionStart(), Time::make(350, 1));
    // The start handle never passes the end one.
    ASSERT_TRUE(driver.drag(editor->startHandle(), {2000, 0}));
    EXPECT_LT(editor->selectionStart(), editor->selectionEnd());
}

TEST_F(VideoEditorScreen, SaveHandsTheTrimmedFileToTheDelegateAndCancelNothing) {
    auto recorder = std::make_shared<Recorder>();
    auto editor = std::make_shared<kits::VideoEditorController>();
    editor->videoPath = shortClip().path();
    editor->videoQuality = kits::VideoEditorQuality::IFrame960x540;
    editor->delegate = recorder;
    screen->present(editor, false);
    lumora::foundation::RunLoop::main().advance(0.5);

    fx::UiTestDriver driver(*host);
    // Cancel is reported once, saves nothing, and the editor still handles the save below.
    ASSERT_TRUE(driver.tap(kits::VideoEditorController::cancelIdentifier));
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_FALSE(recorder->savedPath);

    // At 10 frames a second, 1.0 s to 2.0 s keeps frames 10 through 19: ten frames, starting at
    // index 10.
    editor->selectRange(Time::make(10, 10), Time::make(20, 10));
    ASSERT_TRUE(driver.tap(kits::VideoEditorController::saveIdentifier));
    // Polls for at most 1000 turns and stops as soon as the delegate reports either outcome.
    for (int turn = 0; turn < 1000 && !recorder->savedPath && !recorder->failure; ++turn) {
        driver.pump(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(recorder->savedPath);
    auto saved = foundation::Url::fileUrl(*recorder->savedPath);
    EXPECT_EQ(fx::readFrames(saved).front().index, 10);
    EXPECT_EQ(fx::readFrames(saved).size(), 10u);
    EXPECT_EQ(videoSize(saved), (gfx::Size{960, 540}));
}

// The strip holds the file's own times; what is saved is what it showed,
// however late the file's clock starts.
TEST_F(VideoEditorScreen, SavesTheSelectionOfALateStartingFile) {
    auto late = output("late.ts");
    // Copies the video into MPEG-TS without sound and shifts its timestamps by 3600 s, so the
    // file's clock starts late; the test needs ffmpeg to exit with 0.
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + shortClip().path() +
                     "\" -c:v copy -an -output_ts_offset 3600 -f mpegts \"" + late.path() + "\"")
                        .c_str()),
        0);
    auto times = vision::videoFrameTimes(late);
    ASSERT_EQ(times.size(), 30u);
    ASSERT_GT(times.front().seconds(), 3600.0);
    auto recorder = std::make_shared<Recorder>();
    auto editor = std::make_shared<kits::VideoEditorController>();
    editor->videoPath = late.path();
    editor->delegate = recorder;
    screen->present(editor, false);
    lumora::foundation::RunLoop::main().advance(0.5);

    // Frames 5 through 11 are expected, because the end sits where frame 12 starts.
    editor->selectRange(times[5], times[12]);
    fx::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap(kits::VideoEditorController::saveIdentifier));
    for (int turn = 0; turn < 1000 && !recorder->savedPath && !recorder->failure; ++turn) {
        driver.pump(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(recorder->savedPath) << foundation::describe(recorder->failure);
    std::vector<int> indices;
    for (const auto& frame : fx::readFrames(foundation::Url::fileUrl(*recorder->savedPath)))
        indices.push_back(frame.index);
    EXPECT_EQ(indices, (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(VideoEditorScreen, ShowsTheUprightPictureCenteredOnTheStageWhateverItsShape) {
    struct Case {
        std::string name;
        int width, height;
        std::optional<gfx::AffineTransform> transform;
        double aspect; // shown width over height
    };
    // The turned case stores a 160 by 90 picture with a quarter-turn transform, so it is shown 9
    // by 16.
    for (const Case& c :
         {Case{"wide", 160, 90, std::nullopt, 16.0 / 9},
          Case{"four-by-three", 120, 90, std::nullopt, 4.0 / 3},
          Case{"turned", 160, 90, gfx::AffineTransform{0, 1, -1, 0, 90, 0}, 9.0 / 16}}) {
        SCOPED_TRACE(c.name);
        auto source = output("stage-" + c.name + ".mov");
        fx::VideoFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.transform = c.transform;
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        ASSERT_FALSE(fx::writeVideo(source, fixture));
        auto editor = std::make_shared<kits::VideoEditorController>();
        editor->videoPath = source.path();
        screen->present(editor, false);
        lumora::foundation::RunLoop::main().advance(0.5);
        auto* video = dynamic_cast<player::VideoFrameView*>(
            host->window().viewWithAccessibilityIdentifier("player.video"));
        ASSERT_NE(video, nullptr);
        editor->playSelection();
        ASSERT_TRUE(fx::pumpUntil([&] {
            lumora::foundation::RunLoop::main().advance(0.05);
            return video->currentFrame().has_value();
        }));
        host->render(); // lays the screen out as it is drawn
        gfx::Rect stage = video->bounds();
        gfx::Rect shown = *video->videoRect();
        EXPECT_NEAR(shown.size.width / shown.size.height, c.aspect, 0.02);
        EXPECT_NEAR(shown.x() + shown.size.width / 2, stage.size.width / 2, 0.5);
        EXPECT_NEAR(shown.y() + shown.size.height / 2, stage.size.height / 2, 0.5);
        // The picture touches the stage on at least one axis, as an aspect fit would.
        EXPECT_TRUE(std::abs(shown.size.width - stage.size.width) < 0.5 ||
                    std::abs(shown.size.height - stage.size.height) < 0.5);
        // The stage spans the screen, so centred on it is centred on the screen.
        gfx::Point origin = video->convertPointTo({0, 0}, &host->window());
        EXPECT_NEAR(origin.x, 0, 0.5);
        EXPECT_NEAR(stage.size.width, host->window().bounds().size.width, 0.5);
        // Each editor is closed and the loop run before the next case presents its own.
        editor->dismiss(false);
        lumora::foundation::RunLoop::main().advance(0.5);
    }
}
