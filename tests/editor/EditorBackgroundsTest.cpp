#include "EditorTestSupport.h"
#include "editor/EditorFlags.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <fstream>

using namespace lumora;

namespace {

class EditorBackgroundsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        isFrameApplied = false;
    }
    void TearDown() override {
        isFrameApplied = false;
        EditorTest::TearDown();
    }

    std::shared_ptr<BackplayViewController> openWithBackgrounds() {
        clip = writeClip("clip.mov", true);
        auto editor = openEditor(clip, 0);
        EXPECT_TRUE(pumpUntil([&] { return editor->frameScrollView->subviews().size() == 25; }));
        return editor;
    }

    static void tapBackground(BackplayViewController& editor, size_t row) {
        editor.framebuttonTapped(
            dynamic_cast<ui::Button*>(editor.frameScrollView->subviews().at(row).get()));
    }

    static foundation::Url playing(BackplayViewController& editor) {
        return editor.player->currentItem()->asset()->url();
    }

    static bool hasSound(const foundation::Url& url) {
        return !media::Asset::make(url)->tracks(media::MediaType::Audio).empty();
    }

    foundation::Url clip;
};

TEST_F(EditorBackgroundsTest, ReplacementPlaysAndWaitsForDone) {
    auto editor = openWithBackgrounds();
    const size_t observers = editor->endOfPlayObservers().size();
    tapBackground(*editor, 3);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    EXPECT_EQ(kits::ProgressHud::status(), "Please wait");
    EXPECT_EQ(kits::ProgressHud::defaultMaskType(), kits::ProgressHudMaskType::Gradient);
    // Set before the result arrives.
    EXPECT_TRUE(isFrameApplied);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_TRUE(editor->newURL);
    EXPECT_EQ(playing(*editor), *editor->newURL);
    EXPECT_NE(editor->player->rate(), 0);
    EXPECT_EQ(editor->newVideoUrl, clip);
    // It plays once: nothing loops it.
    EXPECT_EQ(editor->endOfPlayObservers().size(), observers);

    // A second background starts again from the working video.
    auto first = *editor->newURL;
    tapBackground(*editor, 7);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_TRUE(editor->newURL);
    EXPECT_NE(*editor->newURL, first);
    EXPECT_EQ(playing(*editor), *editor->newURL);

    // Done adopts the result, sound and all.
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, editor->newURL);
    EXPECT_FALSE(isFrameApplied);
    EXPECT_TRUE(hasSound(*editor->newVideoUrl));
}

TEST_F(EditorBackgroundsTest, FirstRowPlaysTheWorkingVideoAndKeepsTheResult) {
    auto editor = openWithBackgrounds();
    // On a fresh editor: the working video again, no indicator.
    tapBackground(*editor, 0);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_FALSE(isFrameApplied);
    EXPECT_EQ(playing(*editor), clip);
    EXPECT_EQ(editor->player->currentTime(), media::Time::zero());
    EXPECT_FALSE(editor->newURL);

    tapBackground(*editor, 2);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    auto result = editor->newURL;
    ASSERT_TRUE(result);
    tapBackground(*editor, 0);
    EXPECT_FALSE(isFrameApplied);
    EXPECT_EQ(playing(*editor), clip);
    EXPECT_NE(editor->player->rate(), 0);
    EXPECT_EQ(editor->newURL, result);
    // Done then keeps the working video.
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, clip);
}

TEST_F(EditorBackgroundsTest, FailedReplacementChangesNothingButTheIndicator) {
    auto editor = openWithBackgrounds();
    auto unreadable = scratch("unreadable.mov");
    std::ofstream(unreadable.path()) << "not a movie";
    editor->newVideoUrl = unreadable;
    tapBackground(*editor, 4);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_FALSE(editor->newURL);
    EXPECT_EQ(playing(*editor), clip);
    EXPECT_EQ(editor->newVideoUrl, unreadable);
    // The flag stays as the tap set it; Done finds no result to adopt.
    EXPECT_TRUE(isFrameApplied);
    editor->framesDone(nullptr);
    EXPECT_EQ(editor->newVideoUrl, unreadable);
}

TEST_F(EditorBackgroundsTest, NoReplacementWithoutRoomForTheBackground) {
    auto editor = openWithBackgrounds();
    editor->overlayView->setFrame({0, 0, 0, 0});
    tapBackground(*editor, 4);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_FALSE(isFrameApplied);
    EXPECT_FALSE(editor->newURL);
    EXPECT_EQ(playing(*editor), clip);
}

} // namespace
