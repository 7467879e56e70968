/*
 * Runs the editor's reversal end to end in a headless setting and checks what it leaves behind.
 * Each test opens an editor on a generated 12-frame clip and calls reverse, which shows the
 * progress indicator, starts the reversal and pumps the main queue until the indicator is hidden.
 * The tests then read back the frame indices and tracks of the written file and the player's
 * current item. With sound the result is newVideo.mp4 in the documents directory, and without
 * sound it is outputvideo.mp4 in the temporary directory. Failing runs must leave newVideoUrl and
 * the player's item as they were, and when the editor is on screen they must present an alert.
 */
#include "EditorTestSupport.h"
#include "foundation/FileManager.h"
#include "host/HeadlessHost.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/AlertController.h"

#include <filesystem>
#include <vector>

using namespace lumora;

namespace {

class EditorPipelineTest : public EditorTest {
protected:
    // Starts a run the way the reverse tool does and waits for its end.
    static void reverse(BackplayViewController& editor) {
        // The indicator is shown before the run starts so that the wait below has something to
        // wait for. A fatal assertion inside this void helper returns only from the helper, so the
        // calling test keeps running after a timeout.
        kits::ProgressHud::show("Please wait");
        editor.startReversal();
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    }

    // Collects each frame's index in file order, so a reversed file reads as a descending list.
    static std::vector<int> indices(const foundation::Url& url) {
        std::vector<int> shown;
        for (const auto& frame : lumora::testing::readFrames(url))
            shown.push_back(frame.index);
        return shown;
    }

    // Counts down from count - 1 to 0, so for example count 3 gives {2, 1, 0}. This is the
    // expected order after one reversal.
    static std::vector<int> reversedOrder(int count) {
        std::vector<int> order;
        for (int i = count - 1; i >= 0; --i)
            order.push_back(i);
        return order;
    }
};

TEST_F(EditorPipelineTest, ClipWithSoundBecomesNewVideoWithReversedFramesAndSound) {
    // The second argument gives the clip a soundtrack, as the audio-track check below confirms.
    auto clip = writeClip("clip.mov", true);
    auto editor = openEditor(clip, 0);
    reverse(*editor);

    ASSERT_TRUE(editor->newVideoUrl);
    auto documents = foundation::FileManager::defaultManager().documentsDirectory();
    EXPECT_EQ(*editor->newVideoUrl, documents.appendingPathComponent("newVideo.mp4"));
    // One reversal of the 12-frame clip gives indices 11 down to 0.
    EXPECT_EQ(indices(*editor->newVideoUrl), reversedOrder(12));
    // The result keeps an audio track.
    EXPECT_FALSE(media::Asset::make(*editor->newVideoUrl)->tracks(media::MediaType::Audio).empty());
    // The player takes the result in a later turn of the main queue.
    ASSERT_TRUE(pumpUntil(
        [&] { return editor->player->currentItem()->asset()->url() == *editor->newVideoUrl; }));
    // A non-zero rate means the player is already playing the new file.
    EXPECT_NE(editor->player->rate(), 0);
}

TEST_F(EditorPipelineTest, ClipWithSoundReversedTwiceIsBackInOrder) {
    auto editor = openEditor(writeClip("clip.mov", true), 0);
    reverse(*editor);
    // The second run reads newVideo.mp4 and writes it again, which puts the indices back at 0 to
    // 11.
    reverse(*editor);
    ASSERT_TRUE(editor->newVideoUrl);
    EXPECT_EQ(editor->newVideoUrl->lastPathComponent(), "newVideo.mp4");
    std::vector<int> original;
    for (int i = 0; i < 12; ++i)
        original.push_back(i);
    EXPECT_EQ(indices(*editor->newVideoUrl), original);
}

TEST_F(EditorPipelineTest, SilentClipBecomesOutputVideoAndASecondRunRestoresTheOrder) {
    auto clip = writeClip("clip.mov", false);
    auto editor = openEditor(clip, 0);
    auto output =
        foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
            "outputvideo.mp4");

    reverse(*editor);
    // Silent clips take a separate route that writes into the temporary directory instead of the
    // documents directory.
    ASSERT_EQ(editor->newVideoUrl, output);
    EXPECT_EQ(indices(output), reversedOrder(12));
    ASSERT_TRUE(pumpUntil([&] { return editor->player->currentItem()->asset()->url() == output; }));

    // The second run reads the very file it writes: the frames go beside it.
    reverse(*editor);
    ASSERT_EQ(editor->newVideoUrl, output);
    std::vector<int> original;
    for (int i = 0; i < 12; ++i)
        original.push_back(i);
    EXPECT_EQ(indices(output), original);
}

TEST_F(EditorPipelineTest, FailedRunKeepsTheWorkingVideoAndThePlayersItem) {
    auto clip = writeClip("clip.mov", false);
    auto editor = openEditor(clip, 0);
    // Lets the player's first item settle before it is captured for the comparisons below.
    foundation::RunLoop::main().runUntilIdle();
    auto item = editor->player->currentItem();

    // A working file that is no video: the frame reversal fails.
    auto broken = scratch("broken.mov");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
        std::string_view("not a movie"), broken));
    // The run reads from newVideoUrl, so pointing it at a non-video makes the reversal fail.
    editor->newVideoUrl = broken;
    reverse(*editor);
    EXPECT_EQ(editor->newVideoUrl, broken);
    EXPECT_EQ(editor->player->currentItem(), item);

    // A soundtrack nobody can decode: the road with sound fails part way.
    auto undecodable = scratch("undecodable.wav");
    ASSERT_TRUE(lumora::testing::writeUndecodableWav(undecodable, 44100, 0.5));
    editor->newVideoUrl = undecodable;
    reverse(*editor);
    EXPECT_EQ(editor->newVideoUrl, undecodable);
    EXPECT_EQ(editor->player->currentItem(), item);

    // No working video at all: the indicator still comes down.
    editor->newVideoUrl.reset();
    reverse(*editor);
    EXPECT_FALSE(editor->newVideoUrl);
    EXPECT_EQ(editor->player->currentItem(), item);
}

TEST_F(EditorPipelineTest, FailedRunOnScreenSaysSoAndKeepsTheVideo) {
    // The headless host gives the editor a window, so it can present an alert.
    lumora::host::HeadlessHost host;
    auto clip = writeClip("clip.mov", false);
    auto editor = std::make_shared<BackplayViewController>();
    HomeRouteInputs inputs;
    inputs.isFirst = true;
    inputs.selectedUrl = clip;
    // Hands the clip over the way the home screen does, as the first selection.
    editor->receiveHomeInputs(inputs);
    host.show(editor);
    // One turn of the main queue lets the shown editor finish loading.
    foundation::RunLoop::main().advance(1);

    auto broken = scratch("broken.mov");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
        std::string_view("not a movie"), broken));
    editor->newVideoUrl = broken;
    reverse(*editor);
    // The alert appears only in a later turn of the main queue, after the run has failed.
    foundation::RunLoop::main().advance(1);
    auto* alert = dynamic_cast<ui::AlertController*>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Could not reverse the video");
    EXPECT_EQ(editor->newVideoUrl, broken);
}

} // namespace
