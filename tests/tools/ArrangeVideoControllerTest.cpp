/*
 * Tests ArrangeVideoController, which lists clips in a grid, reorders them by long press and drag,
 * trims them in a video editor and merges them into mergedVideo.mp4, then pushes a
 * ShareViewController with the result. Each test opens the screen in a HeadlessHost with a manual
 * clock, so time moves only when RunLoop::main().advance or pumpAdvancingUntil moves it. The clip
 * fixtures differ in frame count, so clipOrder can tell from the merged movie which clip played
 * where. urlArray, imgArray and the grid must stay in step by index through appends, moves and
 * trims.
 */
#include "tools/ArrangeVideoController.h"

#include "app/ShareViewController.h"
#include "foundation/Clock.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "kits/VideoEditorController.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "player/PlayerViewController.h"
#include "services/PlatformSettings.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/ToastText.h"
#include "testing/UiTestDriver.h"
#include "tools/GridCell.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using lumora::testing::pumpAdvancingUntil;
using lumora::testing::toastText;

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Clip k (1 to 4) has k + 1 frames, so a merged movie shows which clip
// played where by the length of each run of indices.
foundation::Url numberedClip(int k) {
    // Fixtures are named by k in the shared program sandbox and written only when missing, so
    // later tests reuse the same files.
    auto url = foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/clip" +
                                        std::to_string(k) + ".mov");
    if (!std::filesystem::exists(url.path())) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(k + 1, 1, 10);
        fixture.withTone = true;
        // A false result from writeVideo is taken as success here.
        EXPECT_FALSE(fx::writeVideo(url, fixture));
    }
    return url;
}

foundation::Url notAVideo() {
    auto url =
        foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/notes.mov");
    // Text under a .mov name, so anything that reads it as video fails.
    std::ofstream(url.path()) << "no pictures in here";
    return url;
}

// Frame runs of the merged movie: each clip shows 0, 1, ... k, then the
// next clip starts again at 0. Returns the clip numbers in playing order.
std::vector<int> clipOrder(const foundation::Url& movie) {
    // Consecutive frames with the same index collapse into one entry, so how long each index is
    // shown does not matter.
    std::vector<int> distinct;
    for (const auto& frame : fx::readFrames(movie))
        if (distinct.empty() || distinct.back() != frame.index)
            distinct.push_back(frame.index);
    std::vector<int> order;
    int run = 0;
    // Example: indices 0 1 2 0 1 make runs of three and two entries, which give clips 2 and 1. A
    // run ends at the last entry or before the next 0.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        ++run;
        if (i + 1 == distinct.size() || distinct[i + 1] == 0) {
            // A run of k + 1 indices belongs to clip k.
            order.push_back(run - 1);
            run = 0;
        }
    }
    return order;
}

struct Arranger : ::testing::Test {
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ArrangeVideoController> arranger;
    std::unique_ptr<host::HeadlessHost> host;

    void SetUp() override {
        // With the manual clock, timers and animations progress only when the run loop is
        // advanced.
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        services::PlatformSettings::shared().setString(
            services::PlatformSettings::photoLibraryAuthorizationKey, "authorized");
        // Registers ShareViewController, the screen the tests expect on top once a merge ends.
        ShareViewController::registerScene();
    }
    // Releases the host and screens first, then clears the shared progress indicator. It advances
    // one second so pending work finishes under the manual clock, then returns to the real clock
    // for later tests.
    void TearDown() override {
        host.reset();
        arranger.reset();
        navigation.reset();
        kits::ProgressHud::reset();
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
    }

    // Builds a fresh screen on each call. The first clip, or none, arrives through
    // receiveHomeInputs before the screen is pushed on a navigation stack over a plain root, and
    // half a second is advanced for it to appear.
    void open(std::optional<foundation::Url> first) {
        arranger = std::make_shared<ArrangeVideoController>();
        HomeRouteInputs inputs;
        inputs.selectedUrl = std::move(first);
        arranger->receiveHomeInputs(inputs);
        navigation =
            std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        navigation->pushViewController(arranger, false);
        foundation::RunLoop::main().advance(0.5);
    }
    // Leaves the grid as clip1, clip2, clip3, clip4 at items 0 to 3.
    void openWithFourClips() {
        open(numberedClip(1));
        for (int k = 2; k <= 4; ++k)
            arranger->appendVideo(numberedClip(k));
        foundation::RunLoop::main().advance(0.1);
    }
    std::vector<std::string> clipNames() const {
        std::vector<std::string> names;
        for (const auto& url : arranger->urlArray)
            names.push_back(url.lastPathComponent());
        return names;
    }
    ui::AlertController* alert() const {
        // The alert the screen presents, or null when it presents nothing or something else.
        return dynamic_cast<ui::AlertController*>(arranger->presentedViewController());
    }
    ShareViewController* resultScreen() const {
        // Non-null only once a merge has pushed its result screen.
        return dynamic_cast<ShareViewController*>(navigation->topViewController());
    }
};

} // namespace

TEST_F(Arranger, OpensWithTheFirstClipLoopingAndTheToast) {
    open(numberedClip(1));
    EXPECT_EQ(arranger->urlArray.size(), 1u);
    EXPECT_EQ(arranger->imgArray.size(), 1u);
    EXPECT_EQ(arranger->durationArray.size(), 1u);
    EXPECT_EQ(arranger->gridCollectionview->numberOfItems(), 1);
    EXPECT_EQ(toastText(*arranger->view()), "Long press and drag to arrage videos.");
    ASSERT_NE(arranger->player, nullptr);
    EXPECT_EQ(arranger->vcPlayer->superview(), arranger->playerView);
    // A rate of 1 shows the preview is playing; pumpAdvancingUntil moves the clock until that
    // holds or it gives up.
    ASSERT_TRUE(pumpAdvancingUntil([&] { return arranger->player->rate() == 1; }));
}

TEST_F(Arranger, ThumbnailComesFromTheStartOfTheClip) {
    auto picture = ArrangeVideoController::thumbnail(numberedClip(3));
    ASSERT_TRUE(picture);
    // The thumbnail is frame 0 of clip 3.
    EXPECT_EQ(fx::readFrameIndex(*picture), 0);
    EXPECT_FALSE(ArrangeVideoController::thumbnail(notAVideo()));
}

TEST_F(Arranger, AClipWithoutAThumbnailKeepsTheListsInStep) {
    open(numberedClip(1));
    // The unreadable clip sits in the middle, so a shift in imgArray would show at index 2.
    arranger->appendVideo(notAVideo());
    arranger->appendVideo(numberedClip(2));
    ASSERT_EQ(arranger->imgArray.size(), arranger->urlArray.size());
    EXPECT_EQ(arranger->gridCollectionview->numberOfItems(), 3);
    // The clip after the unreadable one still shows its own picture.
    EXPECT_EQ(fx::readFrameIndex(arranger->imgArray[2]), 0);
    EXPECT_EQ(arranger->urlArray[2].lastPathComponent(), "clip2.mov");
}

TEST_F(Arranger, DraggingTheFirstClipToThirdPlaceSwapsThemInGridAndMerge) {
    openWithFourClips();
    auto* first = arranger->gridCollectionview->cellForItem(ui::IndexPath::forItem(0));
    ASSERT_NE(first, nullptr);
    fx::UiTestDriver driver(*host);
    // Presses on item 0 and drags it 160 points to the right; the expected order below shows it
    // lands on item 2.
    ASSERT_TRUE(driver.longPressAndDrag(first, {160, 0}));
    foundation::RunLoop::main().advance(0.5);
    // Items 0 and 2 trade places while item 1 stays; moving clip1 by insertion would give clip2,
    // clip3, clip1, clip4 instead.
    EXPECT_EQ(clipNames(),
              (std::vector<std::string>{"clip3.mov", "clip2.mov", "clip1.mov", "clip4.mov"}));
    ASSERT_EQ(arranger->imgArray.size(), 4u);
    // The thumbnail moved with its clip.
    EXPECT_EQ(arranger->imgArray[0].rgbaPixels(),
              ArrangeVideoController::thumbnail(numberedClip(3))->rgbaPixels());

    arranger->doneBtn(nullptr);
    // Done shows the progress indicator with this status while the merge runs.
    EXPECT_EQ(kits::ProgressHud::status(), "Merging..");
    ASSERT_TRUE(pumpAdvancingUntil([&] { return resultScreen() != nullptr; }));
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    ASSERT_TRUE(arranger->newVideoUrl);
    EXPECT_EQ(arranger->newVideoUrl->lastPathComponent(), "mergedVideo.mp4");
    EXPECT_EQ(resultScreen()->videoURL, arranger->newVideoUrl);
    EXPECT_TRUE(resultScreen()->isVideo);
    // Reading the merged frames gives the clips in the grid's order.
    EXPECT_EQ(clipOrder(*arranger->newVideoUrl), (std::vector<int>{3, 2, 1, 4}));
}

// While a clip is held over another's place, the grid already shows the
// order that letting go there will leave.
TEST_F(Arranger, TheGridPreviewsDuringTheDragTheOrderTheDropMakes) {
    openWithFourClips();
    struct Case {
        int from;
        int to;
    };
    auto* grid = arranger->gridCollectionview;
    // The cases run one after another on the same screen, so each starts from the order the
    // previous one left. 2 onto 2 drops a clip on its own place and changes nothing.
    for (Case c : {Case{0, 2}, Case{0, 1}, Case{3, 0}, Case{1, 3}, Case{2, 2}}) {
        // The layout's item frames are the four places; each drag goes from the centre of one to
        // the centre of another.
        const auto& slots = grid->layout().frames();
        ASSERT_EQ(slots.size(), 4u);
        auto* dragged = grid->cellForItem(ui::IndexPath::forItem(c.from));
        ASSERT_NE(dragged, nullptr);
        gfx::Point from = slots[static_cast<std::size_t>(c.from)].center();
        gfx::Point to = slots[static_cast<std::size_t>(c.to)].center();
        auto before = clipNames();
        std::vector<std::string> shown(slots.size());
        fx::UiTestDriver driver(*host);
        // The callback runs while the clip is still held, before it is let go.
        ASSERT_TRUE(driver.longPressAndDrag(dragged, {to.x - from.x, to.y - from.y}, 0.8, 10, [&] {
            ASSERT_TRUE(grid->isMovingItem());
            for (auto* cell : grid->visibleCells()) {
                auto item = grid->indexPathForCell(cell);
                ASSERT_TRUE(item);
                // Each visible cell's centre must fall inside one place, and no place may hold two
                // cells.
                auto slot = std::find_if(slots.begin(), slots.end(), [&](const gfx::Rect& frame) {
                    return frame.contains(cell->frame().center());
                });
                ASSERT_NE(slot, slots.end()) << "cell " << item->item << " between places";
                auto& place = shown[static_cast<std::size_t>(slot - slots.begin())];
                EXPECT_TRUE(place.empty()) << "two cells shown at one place";
                // The place is named by the pre-drag name at the index the cell reports.
                place = before[static_cast<std::size_t>(item->item)];
            }
        }));
        foundation::RunLoop::main().advance(0.5);
        EXPECT_EQ(shown, clipNames()) << c.from << " onto " << c.to;
        auto swapped = before;
        std::swap(swapped[static_cast<std::size_t>(c.from)],
                  swapped[static_cast<std::size_t>(c.to)]);
        // Letting go swaps the two clips rather than shifting the ones between them.
        EXPECT_EQ(clipNames(), swapped) << c.from << " onto " << c.to;
    }
}

TEST_F(Arranger, ASecondDoneWhileMergingStartsNoSecondMerge) {
    open(numberedClip(1));
    arranger->appendVideo(numberedClip(2));
    foundation::RunLoop::main().advance(0.1);
    // An earlier screen left the indicator with no mask.
    kits::ProgressHud::setDefaultMaskType(kits::ProgressHudMaskType::None);
    fx::UiTestDriver driver(*host);
    foundation::LogCapture log;
    ASSERT_TRUE(driver.tap("arrange.done"));
    ASSERT_EQ(kits::ProgressHud::status(), "Merging..");
    // While merging, both Done and Back refuse the tap.
    EXPECT_FALSE(driver.tap("arrange.done"));
    EXPECT_FALSE(driver.tap("arrange.back"));
    // Even a Done that got through would start nothing.
    arranger->doneBtn(nullptr);
    // The repeated call only logs that a merge is already running.
    EXPECT_NE(log.text().find("a merge is already running"), std::string::npos);

    ASSERT_TRUE(pumpAdvancingUntil([&] { return resultScreen() != nullptr; }));
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    int results = 0;
    // Exactly one result screen was pushed.
    for (const auto& screen : navigation->viewControllers())
        results += dynamic_cast<ShareViewController*>(screen.get()) != nullptr;
    EXPECT_EQ(results, 1);
    std::size_t exported = 0;
    // Counts each occurrence of the export line; one occurrence means one merge wrote a file.
    for (std::size_t at = log.text().find("Exported file:"); at != std::string::npos;
         at = log.text().find("Exported file:", at + 1))
        ++exported;
    EXPECT_EQ(exported, 1u);
    EXPECT_EQ(clipOrder(*arranger->newVideoUrl), (std::vector<int>{1, 2}));
}

TEST_F(Arranger, AMergeThatEndsWithoutAMovieFreesTheScreen) {
    openWithFourClips();
    arranger->doneBtn(nullptr);
    ASSERT_TRUE(kits::ProgressHud::isVisible());
    // An end with neither a URL nor an error hides the indicator and leaves the screen on top.
    arranger->mergeFinished(std::nullopt, std::nullopt);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_EQ(navigation->topViewController(), arranger.get());
    // The merge that Done started above still runs to its end and pushes the result.
    ASSERT_TRUE(pumpAdvancingUntil([&] { return resultScreen() != nullptr; }));
}

TEST_F(Arranger, ALongPressBetweenItemsMovesNothing) {
    openWithFourClips();
    auto before = clipNames();
    // The point {2, 1} falls between items, so no index path is found.
    EXPECT_FALSE(arranger->gridCollectionview->indexPathForItem({2, 1}));
    // A destination of item 9 is past the four items, and the order stays as it was.
    arranger->moveItem(*arranger->gridCollectionview, ui::IndexPath::forItem(0),
                       ui::IndexPath::forItem(9));
    EXPECT_EQ(clipNames(), before);
}

TEST_F(Arranger, AFailingMergeShowsTheAlertAndKeepsTheClips) {
    openWithFourClips();
    auto before = clipNames();
    // The indicator is shown by hand, so hiding it can be checked without starting a merge.
    kits::ProgressHud::show("Merging..");
    foundation::LogCapture output;
    // The error's description is logged after Error: and shown as the alert message; the clips
    // stay, and there is still no merged URL.
    arranger->mergeFinished(std::nullopt, foundation::Error{"Export", 3, "the disk is full"});
    auto lines = output.waitForLines(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Error:the disk is full");
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "the disk is full");
    EXPECT_EQ(clipNames(), before);
    EXPECT_FALSE(arranger->newVideoUrl);
    EXPECT_EQ(navigation->topViewController(), arranger.get());
}

TEST_F(Arranger, MergingNoClipsDoesNothing) {
    open(std::nullopt);
    arranger->doneBtn(nullptr);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(arranger->assetArr.empty());
}

TEST_F(Arranger, AnUnreadableClipIsNamedAndTheOthersMerge) {
    open(numberedClip(1));
    arranger->appendVideo(notAVideo());
    arranger->appendVideo(numberedClip(2));
    arranger->doneBtn(nullptr);
    // The unreadable clip is left out, so only two assets are merged.
    EXPECT_EQ(arranger->assetArr.size(), 2u);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
    // The alert names the skipped file.
    EXPECT_NE(alert()->message().value_or("").find("notes.mov"), std::string::npos);
    EXPECT_EQ(clipOrder(*arranger->newVideoUrl), (std::vector<int>{1, 2}));
    // The result follows once the user has read the note.
    alert()->triggerAction(0);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return resultScreen() != nullptr; }));
}

TEST_F(Arranger, CellsAreConfiguredStillWithTheirItemAsTrimTag) {
    openWithFourClips();
    auto* cell = dynamic_cast<GridCell*>(
        arranger->gridCollectionview->cellForItem(ui::IndexPath::forItem(2)));
    ASSERT_NE(cell, nullptr);
    // The trim button carries its item index as its tag.
    EXPECT_EQ(cell->trimBtn->tag(), 2);
    // Cells taken from the grid have isAnimate off and no wiggle, although a newly built GridCell
    // starts with isAnimate on.
    EXPECT_EQ(cell->isAnimate, false);
    EXPECT_FALSE(cell->animation(GridCell::wiggleKey));
    EXPECT_EQ(cell->previewImageView->layerLook().cornerRadius, 5);
}

TEST_F(Arranger, TappingAThumbnailPlaysThatClipFullScreenAndLeavesThePreview) {
    openWithFourClips();
    auto preview = arranger->player;
    // Selecting item 1 presents a full-screen player for clip2, while the preview player stays the
    // same object.
    arranger->gridCollectionview->delegate()->didSelectItem(*arranger->gridCollectionview,
                                                            ui::IndexPath::forItem(1));
    auto* shown = dynamic_cast<player::PlayerViewController*>(arranger->presentedViewController());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return shown->player()->rate() == 1; }));
    EXPECT_EQ(shown->player()->currentItem()->asset()->url().lastPathComponent(), "clip2.mov");
    EXPECT_EQ(arranger->player, preview);
    fx::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap(player::PlayerViewController::closeIdentifier));
    ASSERT_TRUE(pumpAdvancingUntil([&] { return arranger->presentedViewController() == nullptr; }));
    // Closing leaves the full-screen player stopped and the clips as they were.
    EXPECT_EQ(shown->player()->rate(), 0);
    EXPECT_EQ(arranger->urlArray.size(), 4u);
}

TEST_F(Arranger, ATrimmedClipTakesItsPlaceInGridMergeAndPreview) {
    open(numberedClip(1));
    // Order clip1, clip3, clip2, so item 1 is clip3, with frames 0 to 3.
    arranger->appendVideo(numberedClip(3));
    arranger->appendVideo(numberedClip(2));
    foundation::RunLoop::main().advance(0.1);
    auto* cell = dynamic_cast<GridCell*>(
        arranger->gridCollectionview->cellForItem(ui::IndexPath::forItem(1)));
    ASSERT_NE(cell, nullptr);
    fx::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap(cell->trimBtn));
    foundation::RunLoop::main().advance(0.5);
    // Tapping the trim button stores its tag as the selected item.
    EXPECT_EQ(arranger->selectedVideoTag, 1);
    auto* editor = dynamic_cast<kits::VideoEditorController*>(arranger->presentedViewController());
    ASSERT_NE(editor, nullptr);
    // The editor gets the clip's path, a maximum duration of 350 and this quality setting.
    EXPECT_EQ(editor->videoPath, numberedClip(3).path());
    EXPECT_EQ(editor->videoMaximumDuration, 350);
    EXPECT_EQ(editor->videoQuality, kits::VideoEditorQuality::IFrame960x540);

    // Frames 1 and 2 of the four.
    editor->selectRange(media::Time::make(1, 10), media::Time::make(3, 10));
    editor->save();
    ASSERT_TRUE(
        pumpAdvancingUntil([&] { return arranger->urlArray[1].path() != numberedClip(3).path(); }));
    EXPECT_EQ(arranger->presentedViewController(), nullptr);
    auto trimmed = arranger->urlArray[1];
    EXPECT_EQ(clipNames()[0], "clip1.mov");
    EXPECT_EQ(clipNames()[2], "clip2.mov");
    EXPECT_NEAR(media::Asset::make(trimmed)->duration().seconds(), 0.2, 0.02);
    ASSERT_EQ(arranger->imgArray.size(), 3u);
    // The new thumbnail is the trimmed clip's first frame, index 1.
    EXPECT_EQ(fx::readFrameIndex(arranger->imgArray[1]), 1);
    EXPECT_EQ(arranger->durationArray.size(), 4u);
    // The preview now plays the trimmed file.
    EXPECT_EQ(arranger->player->currentItem()->asset()->url(), trimmed);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return arranger->player->rate() == 1; }));

    arranger->doneBtn(nullptr);
    ASSERT_EQ(arranger->assetArr.size(), 3u);
    // The merge uses the trimmed file at item 1.
    EXPECT_EQ(arranger->assetArr[1]->url(), trimmed);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return resultScreen() != nullptr; }));
}

TEST_F(Arranger, AFileWithoutVideoIsNotOpenedInTheTrimmer) {
    open(numberedClip(1));
    arranger->appendVideo(notAVideo());
    foundation::LogCapture output;
    // A file without video logs this line with its path and presents no editor.
    arranger->openTrimEditor(arranger->urlArray[1]);
    auto lines = output.waitForLines(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Can't edit video at " + arranger->urlArray[1].path());
    EXPECT_EQ(arranger->presentedViewController(), nullptr);
}

TEST_F(Arranger, CancellingTheTrimmerChangesNoClip) {
    openWithFourClips();
    auto before = clipNames();
    // Set by hand, as a tap on the trim button would set it.
    arranger->selectedVideoTag = 2;
    arranger->openTrimEditor(arranger->urlArray[2]);
    foundation::RunLoop::main().advance(0.5);
    auto* editor = dynamic_cast<kits::VideoEditorController*>(arranger->presentedViewController());
    ASSERT_NE(editor, nullptr);
    // Cancelling dismisses the editor without replacing any clip.
    editor->cancel();
    ASSERT_TRUE(pumpAdvancingUntil([&] { return arranger->presentedViewController() == nullptr; }));
    EXPECT_EQ(clipNames(), before);
    EXPECT_EQ(arranger->durationArray.size(), 4u);
}

TEST_F(Arranger, ATrimOfAClipThatIsNoLongerThereReplacesNothing) {
    open(numberedClip(1));
    // Tag 5 points past the single clip, so the replacement is ignored.
    arranger->selectedVideoTag = 5;
    arranger->replaceTrimmedClip(numberedClip(2).path());
    EXPECT_EQ(clipNames(), (std::vector<std::string>{"clip1.mov"}));
}

TEST(GridCellLook, SelectionShowsAThinRoundedBorderAndKeepsTheSize) {
    GridCell cell;
    EXPECT_EQ(cell.isAnimate, true);
    cell.setSelected(true);
    // Selecting puts a 1-point border on the rounded preview without scaling the cell.
    EXPECT_EQ(cell.previewImageView->layerLook().borderWidth, 1);
    EXPECT_EQ(cell.previewImageView->layerLook().cornerRadius, 5);
    EXPECT_TRUE(cell.transform().isIdentity());
    cell.setSelected(false);
    // Deselecting removes the border and makes its colour fully transparent.
    EXPECT_EQ(cell.previewImageView->layerLook().borderWidth, 0);
    EXPECT_EQ(cell.previewImageView->layerLook().borderColor.alpha, 0);
}

TEST(GridCellLook, WiggleRocksBetweenMinusTwoAndSixDegreesOutOfStep) {
    GridCell cell;
    cell.startWiggleAnimation();
    auto wiggle = cell.animation(GridCell::wiggleKey);
    ASSERT_TRUE(wiggle);
    // The rotation swings between -2 and 6 degrees in radians: -2 × π / 180 ≈ -0.0349066 and 6 × π
    // / 180 ≈ 0.1047197. Each 0.2 second swing plays forward, then back.
    EXPECT_EQ(wiggle->keyPath, "transform.rotation");
    EXPECT_EQ(wiggle->duration, 0.2);
    EXPECT_EQ(wiggle->repeatCount, 99999);
    EXPECT_TRUE(wiggle->autoreverses);
    EXPECT_FLOAT_EQ(wiggle->fromValue, -0.0349066f);
    EXPECT_FLOAT_EQ(wiggle->toValue, 0.1047197f);
    // Only the range of timeOffset is checked, so cells can start at different points of the
    // swing.
    EXPECT_GE(wiggle->timeOffset, 0);
    EXPECT_LT(wiggle->timeOffset, 290);
    EXPECT_EQ(cell.isAnimate, true);
}
