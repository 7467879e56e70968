/*
 * Exercises the background replacement panel. Tapping a background button starts an asynchronous
 * replacement that shows a progress indicator, writes a result to newURL and plays it. newVideoUrl
 * keeps the working clip until framesDone adopts the result. The global isFrameApplied flag ties
 * tap, Reset and Done together, so the fixture clears it around every test. Tests treat the
 * indicator disappearing as the sign that the replacement finished, then check the player's
 * current asset, end-of-play observers and presented alerts.
 */
#include "EditorTestSupport.h"
#include "editor/EditorFlags.h"
#include "foundation/NotificationCenter.h"
#include "host/HeadlessHost.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/PixelBuffer.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "testing/PictureFrames.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <fstream>

using namespace lumora;

namespace {

class EditorBackgroundsTest : public EditorTest {
protected:
    // isFrameApplied is process-wide, so a value left by an earlier test would change how the tap
    // and framesDone behave.
    void SetUp() override {
        EditorTest::SetUp();
        isFrameApplied = false;
    }
    void TearDown() override {
        isFrameApplied = false;
        EditorTest::TearDown();
    }

    // A person in every frame, unless `withPerson` is false: then the frames
    // show only their index pattern.
    std::shared_ptr<BackplayViewController> openWithBackgrounds(bool withPerson = true) {
        clip = withPerson ? writePersonClip("person.mov") : writeClip("clip.mov", true);
        auto editor = openEditor(clip, 0);
        // The scroll view fills with its 25 buttons asynchronously. tapBackground indexes into
        // those subviews, so they must exist first.
        EXPECT_TRUE(pumpUntil([&] { return editor->frameScrollView->subviews().size() == 25; }));
        return editor;
    }

    // 12 frames at 12 fps with a tone, over the sample photo of a person.
    foundation::Url writePersonClip(const std::string& name) {
        // A missing photo is flagged, but drawing falls back to an empty image so the clip is
        // still written.
        auto photo = gfx::Image::named("model");
        EXPECT_TRUE(photo);
        lumora::testing::VideoFixture fixture;
        fixture.frameTimes = lumora::testing::regularTimes(12, 1, 12);
        fixture.withTone = true;
        // Every frame gets the same region of the photo, so every frame contains the person.
        fixture.drawFrame = [&](media::PixelBuffer& frame, int) {
            lumora::testing::drawPicturePart(frame, photo.value_or(gfx::Image()),
                                             {0, 112, 512, 288});
        };
        auto url = scratch(name);
        auto error = lumora::testing::writeVideo(url, fixture);
        // gtest evaluates the streamed message only when the expectation fails, which is exactly
        // when error holds a value.
        EXPECT_FALSE(error) << *error;
        return url;
    }

    static void tapBackground(BackplayViewController& editor, size_t row) {
        // at() throws for a row past the last button, and the cast yields null for a subview that
        // is not a button.
        editor.framebuttonTapped(
            dynamic_cast<ui::Button*>(editor.frameScrollView->subviews().at(row).get()));
    }

    // Returns the URL of the asset the player is on, which tells the working clip apart from a
    // replacement result.
    static foundation::Url playing(BackplayViewController& editor) {
        return editor.player->currentItem()->asset()->url();
    }

    static bool hasSound(const foundation::Url& url) {
        // A URL has sound when its asset lists at least one audio track.
        return !media::Asset::make(url)->tracks(media::MediaType::Audio).empty();
    }

    foundation::Url clip;
};

TEST_F(EditorBackgroundsTest, ReplacementPlaysAndWaitsForDone) {
    auto editor = openWithBackgrounds();
    // Observer count before the tap, used later to show that the replacement result is not set to
    // loop.
    const size_t observers = editor->endOfPlayObservers().size();
    tapBackground(*editor, 3);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    EXPECT_EQ(kits::ProgressHud::status(), "Please wait");
    EXPECT_EQ(kits::ProgressHud::defaultMaskType(), kits::ProgressHudMaskType::Gradient);
    // Set before the result arrives.
    EXPECT_TRUE(isFrameApplied);
    // The indicator going away marks the end of the replacement.
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_TRUE(editor->newURL);
    EXPECT_EQ(playing(*editor), *editor->newURL);
    EXPECT_NE(editor->player->rate(), 0);
    // The working clip stays as newVideoUrl until Done.
    EXPECT_EQ(editor->newVideoUrl, clip);
    // It plays once: nothing loops it.
    EXPECT_EQ(editor->endOfPlayObservers().size(), observers);

    // A second background starts again from the working video.
    auto first = *editor->newURL;
    // Row 7, made from the same working clip, must give a different file than row 3.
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

TEST_F(EditorBackgroundsTest, ResetShowsAndLoopsTheWorkingVideoThatAShareExports) {
    auto editor = openWithBackgrounds();
    tapBackground(*editor, 3);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_TRUE(editor->newURL);
    ASSERT_EQ(playing(*editor), *editor->newURL);
    // Baseline for counting the one extra end-of-play observer that Reset adds.
    const size_t observers = editor->endOfPlayObservers().size();

    editor->frameReset(nullptr);
    EXPECT_FALSE(isFrameApplied);
    EXPECT_EQ(editor->newVideoUrl, clip);
    EXPECT_EQ(playing(*editor), clip);
    EXPECT_NE(editor->player->rate(), 0);
    // At its end it starts again.
    EXPECT_EQ(editor->endOfPlayObservers().size(), observers + 1);
    // The player is paused, then the end notification is posted for the current item. Play
    // resuming from zero shows the observer restarts it.
    editor->player->pause();
    foundation::NotificationCenter::defaultCenter().post(
        media::PlayerItem::didPlayToEndTimeNotification, editor->player->currentItem().get());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_NE(editor->player->rate(), 0);
    EXPECT_EQ(editor->player->currentTime(), media::Time::zero());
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

    // A real result is made first, so the next first-row tap can be checked to keep it.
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
    // Done keeps the working clip because the first-row tap cleared isFrameApplied, even though
    // newURL still holds a result.
    EXPECT_EQ(editor->newVideoUrl, clip);
}

TEST_F(EditorBackgroundsTest, FailedReplacementChangesNothingButTheIndicator) {
    auto editor = openWithBackgrounds();
    auto unreadable = scratch("unreadable.mov");
    // Plain text under a movie name becomes the working video, so the replacement has nothing it
    // can read.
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

TEST_F(EditorBackgroundsTest, AVideoWithoutAPersonStaysAsItWasAndSaysSo) {
    auto editor = openWithBackgrounds(false);
    host::HeadlessHost host;
    // The editor is shown on a host so that it can present the alert.
    host.show(editor);
    auto earlier = scratch("earlier.mov");
    // A pending result is set beforehand; the failed person check must leave it as it was.
    editor->newURL = earlier;
    auto shown = editor->player->currentItem();
    tapBackground(*editor, 5);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    auto* alert = dynamic_cast<ui::AlertController*>(editor->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::string("No person found"));
    ASSERT_TRUE(alert->message());
    EXPECT_NE(alert->message()->find("no person in this video"), std::string::npos);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, std::string("OK"));
    // The clip stays as it is, shown and pending alike.
    EXPECT_EQ(editor->player->currentItem(), shown);
    EXPECT_EQ(editor->newVideoUrl, clip);
    EXPECT_EQ(editor->newURL, earlier);
    // Takes the alert down before the test ends.
    editor->dismiss(false);
}

TEST_F(EditorBackgroundsTest, NoReplacementWithoutRoomForTheBackground) {
    auto editor = openWithBackgrounds();
    // A zero-size overlay view leaves no room to place the background, so the tap must return
    // before setting the indicator or the flag.
    editor->overlayView->setFrame({0, 0, 0, 0});
    tapBackground(*editor, 4);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_FALSE(isFrameApplied);
    EXPECT_FALSE(editor->newURL);
    EXPECT_EQ(playing(*editor), clip);
}

} // namespace
