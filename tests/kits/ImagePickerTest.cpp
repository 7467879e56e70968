/*
 * Tests the image picker against a photo library that the fixture builds in a fresh folder per
 * test. The folder holds two PNGs and one fake clip, with staggered modification times, and photo
 * access is marked authorized in the platform settings. Each test gets a picker from picker(),
 * which attaches the recording delegate, sets the requested media types and reloads, then checks
 * listing order, what a pick hands over, cancel behaviour, grid thumbnails, video lengths and
 * touches during the slide-in. Tests that present windows switch to the manual clock, advance the
 * main run loop so presentations land, and switch back to the real clock at their end.
 */
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "host/HeadlessHost.h"
#include "kits/ImagePickerCell.h"
#include "kits/ImagePickerController.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "testing/HeicFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/RecordingRunner.h"
#include "testing/TestFiles.h"
#include "testing/TestPictures.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <filesystem>
#include <vector>

using lumora::testing::freshFolder;
using lumora::testing::RecordingRunner;
using lumora::testing::writeFile;

using namespace lumora;
using kits::ImagePickerController;
using kits::ImagePickerInfo;
namespace fs = std::filesystem;

namespace {

// Counts cancels and keeps every info passed on finish, in arrival order, so tests can check both
// how many picks arrived and what each carried.
struct RecordingDelegate : kits::ImagePickerControllerDelegate {
    int cancelled = 0;
    std::vector<ImagePickerInfo> picked;
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
    void imagePickerControllerDidFinishPicking(ImagePickerController&,
                                               const ImagePickerInfo& info) override {
        picked.push_back(info);
    }
};

// Builds a side×side opaque PNG whose pixels all share one red value with green and blue at zero;
// for example pngOf(8, 40) fills 256 RGBA bytes as (40, 0, 0, 255) per pixel. The bytes are
// returned as a string so writeFile can take them.
std::string pngOf(int side, std::uint8_t red) {
    // Every byte starts at 255, so the alpha byte of each pixel stays opaque and only the colour
    // bytes are overwritten below.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side * side * 4), 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 1] = rgba[i + 2] = 0, rgba[i] = red;
    auto png = gfx::Image::fromPixels(side, side, rgba).pngData();
    return {png->begin(), png->end()};
}

// Backdates the file's modification time, which is what the picker's newest-first order follows;
// in SetUp this puts new.png at 10 s, clip.mp4 at 100 s and old.png at 300 s.
void age(const std::string& path, int secondsAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Members are built in declaration order, so root exists before the settings file URL is formed
// under it; the delegate is a shared_ptr so the picker can keep hold of it.
struct ImagePickerFixture : ::testing::Test {
    std::string root = freshFolder();
    foundation::UserDefaults settings{foundation::Url::fileUrl(root + "/platform.json")};
    std::unique_ptr<services::PhotoLibrary> library;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    void SetUp() override {
        // Written before the library is built. NothingIsListedWithoutAccess overwrites it after
        // construction and still gets an empty list, so the value is consulted no earlier than the
        // reload.
        settings.setString(services::PlatformSettings::photoLibraryAuthorizationKey, "authorized");
        services::PhotoLibrary::Configuration configuration;
        configuration.settings = &settings;
        configuration.runner = std::make_shared<RecordingRunner>();
        configuration.picturesFolder = foundation::Url::fileUrl(root + "/Pictures", true);
        configuration.videosFolder = foundation::Url::fileUrl(root + "/Videos", true);
        library = std::make_unique<services::PhotoLibrary>(configuration);
        writeFile(root + "/Pictures/old.png", pngOf(8, 255));
        age(root + "/Pictures/old.png", 300);
        writeFile(root + "/Pictures/new.png", pngOf(8, 40));
        age(root + "/Pictures/new.png", 10);
        // The content is plain text, not a video; listing only needs the file in Videos, and
        // VideosShowTheirLengthAndUnreadableOnesNone relies on it being unreadable.
        writeFile(root + "/Videos/clip.mp4", "not decoded by the picker");
        age(root + "/Videos/clip.mp4", 100);
    }

    // Order matters: delegate and media types are set before reloadAssets, so assets() already
    // reflects the requested types when the picker is returned. A picker built directly, as in the
    // no-delegate cancel test, has none of this.
    std::shared_ptr<ImagePickerController> picker(std::vector<std::string> types) {
        auto made = std::make_shared<ImagePickerController>(*library);
        made->setDelegate(delegate);
        made->setMediaTypes(std::move(types));
        made->reloadAssets();
        return made;
    }
};

// Collects the last path component of each asset in the picker's listing order, so tests can
// compare order with plain names.
std::vector<std::string> names(const ImagePickerController& picker) {
    std::vector<std::string> found;
    for (const auto& asset : picker.assets())
        found.push_back(asset.url.lastPathComponent());
    return found;
}

} // namespace

// Mixed types interleave by age rather than grouping by type: new.png (10 s), clip.mp4 (100 s),
// old.png (300 s). An unknown type such as public.audio matches nothing.
TEST_F(ImagePickerFixture, ShowsOnlyTheAskedMediaTypeNewestFirst) {
    EXPECT_EQ(names(*picker({ImagePickerController::mediaTypeImage})),
              (std::vector<std::string>{"new.png", "old.png"}));
    EXPECT_EQ(names(*picker({ImagePickerController::mediaTypeMovie})),
              (std::vector<std::string>{"clip.mp4"}));
    EXPECT_EQ(names(*picker(
                  {ImagePickerController::mediaTypeMovie, ImagePickerController::mediaTypeImage})),
              (std::vector<std::string>{"new.png", "clip.mp4", "old.png"}));
    EXPECT_TRUE(picker({"public.audio"})->assets().empty());
}

// The movie list holds only clip.mp4, so index 0 is that file; the info gives its path as mediaURL
// and a library item of Video type.
TEST_F(ImagePickerFixture, PickingAVideoGivesItsUrlAndLibraryItem) {
    auto shown = picker({ImagePickerController::mediaTypeMovie});
    shown->pickItem(0);
    ASSERT_EQ(delegate->picked.size(), 1u);
    const ImagePickerInfo& info = delegate->picked[0];
    EXPECT_EQ(info.mediaType, "public.movie");
    ASSERT_TRUE(info.mediaURL);
    EXPECT_EQ(info.mediaURL->path(), root + "/Videos/clip.mp4");
    ASSERT_TRUE(info.phAsset);
    EXPECT_EQ(info.phAsset->mediaType, services::AssetMediaType::Video);
}

TEST_F(ImagePickerFixture, PickingAPictureGivesItsLibraryItemAndNoMediaUrl) {
    auto shown = picker({ImagePickerController::mediaTypeImage});
    // The image list is new.png then old.png, so index 1 is old.png.
    shown->pickItem(1);
    shown->pickItem(7); // past the end: ignored
    ASSERT_EQ(delegate->picked.size(), 1u);
    const ImagePickerInfo& info = delegate->picked[0];
    EXPECT_EQ(info.mediaType, "public.image");
    // Pictures carry no mediaURL; only the library item identifies the file.
    EXPECT_FALSE(info.mediaURL);
    ASSERT_TRUE(info.phAsset);
    EXPECT_EQ(info.phAsset->url.lastPathComponent(), "old.png");
}

// Photo access is switched to denied before the picker is made, so its reload lists nothing.
TEST_F(ImagePickerFixture, NothingIsListedWithoutAccess) {
    settings.setString(services::PlatformSettings::photoLibraryAuthorizationKey, "denied");
    EXPECT_TRUE(picker({ImagePickerController::mediaTypeImage})->assets().empty());
}

// Shows that the cancel button only informs the delegate; the test then dismisses the picker
// itself and checks that its media types and presentation style survive dismissal.
TEST_F(ImagePickerFixture, CancelButtonTellsTheDelegate) {
    foundation::Clock::useManual();
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto home = std::make_shared<ui::ViewController>();
    window->setRootViewController(home);
    auto shown = picker({ImagePickerController::mediaTypeImage});
    shown->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    home->present(shown, false);
    // Gives the non-animated presentation a turn of the main run loop before the window is
    // searched for the button.
    foundation::RunLoop::main().advance(1);

    auto* cancel =
        dynamic_cast<ui::Button*>(window->viewWithAccessibilityIdentifier("imagePicker.cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->cancelled, 1);
    // The delegate dismisses; the picker keeps its settings for next time.
    home->dismiss(false);
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(shown->mediaTypes(), std::vector<std::string>{"public.image"});
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
    foundation::Clock::useReal();
}

// A picker with no delegate, no media types and no explicit reload must dismiss itself on cancel.
TEST_F(ImagePickerFixture, WithoutADelegateCancelDismissesThePicker) {
    foundation::Clock::useManual();
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto home = std::make_shared<ui::ViewController>();
    window->setRootViewController(home);
    auto shown = std::make_shared<ImagePickerController>(*library);
    home->present(shown, false);
    foundation::RunLoop::main().advance(1);
    ASSERT_EQ(home->presentedViewController(), shown.get());
    shown->cancel();
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    foundation::Clock::useReal();
}

// Runs on the real clock. The view is loaded before reloading, so the grid exists when the data
// arrives; both layout passes make the cells exist before they are asked for.
TEST_F(ImagePickerFixture, GridShowsThumbnailsOfThePictures) {
    auto shown = picker({ImagePickerController::mediaTypeImage});
    shown->loadViewIfNeeded();
    shown->reloadAssets();
    auto* grid = dynamic_cast<ui::CollectionView*>(
        shown->view()->viewWithAccessibilityIdentifier("imagePicker.grid"));
    ASSERT_NE(grid, nullptr);
    shown->view()->layoutIfNeeded();
    grid->layoutIfNeeded();
    ASSERT_EQ(grid->numberOfItems(), 2);
    // Returns nullopt both when the cell does not exist yet and when its thumbnail has not loaded,
    // so the polling loop below waits for either.
    auto thumbnailOf = [&](int item) -> std::optional<gfx::Image> {
        auto* cell =
            dynamic_cast<kits::ImagePickerCell*>(grid->cellForItem(ui::IndexPath::forItem(item)));
        return cell ? cell->thumbnail() : std::nullopt;
    };
    // Thumbnails arrive asynchronously; the loop gives up after 200 turns of 0.02, about 4
    // seconds, and the ASSERT below reports the failure.
    for (int turn = 0; turn < 200 && !(thumbnailOf(0) && thumbnailOf(1)); ++turn)
        foundation::RunLoop::main().runFor(0.02);
    auto newest = thumbnailOf(0);
    ASSERT_TRUE(newest);
    // The newest picture is the dark red one.
    auto middle = newest->pixel(newest->pixelWidth() / 2, newest->pixelHeight() / 2);
    // Item 0 must be new.png, written with red 40; old.png has red 255, so a wrong order fails far
    // outside the tolerance of 2.
    EXPECT_NEAR(middle.r, 40, 2);
}

// The HEIC file is written with no age() call, so its modification time is the newest and it heads
// the list ahead of new.png.
TEST_F(ImagePickerFixture, OffersHeicPhotosWithUprightThumbnails) {
    // A landscape bitmap, red on the left, that the container turns a
    // quarter clockwise: upright, red is on top.
    lumora::testing::HeicFixture fixture{
        lumora::testing::makePicture(
            48, 32,
            [](int x, int) { return x < 24 ? lumora::testing::kRed : lumora::testing::kBlue; }),
        gfx::ImageOrientation::Right, std::nullopt};
    ASSERT_TRUE(lumora::testing::writeHeic(root + "/Pictures/phone.heic", fixture));
    auto shown = picker({ImagePickerController::mediaTypeImage});
    shown->loadViewIfNeeded();
    shown->reloadAssets();
    ASSERT_EQ(names(*shown), (std::vector<std::string>{"phone.heic", "new.png", "old.png"}));
    auto* grid = dynamic_cast<ui::CollectionView*>(
        shown->view()->viewWithAccessibilityIdentifier("imagePicker.grid"));
    ASSERT_NE(grid, nullptr);
    shown->view()->layoutIfNeeded();
    grid->layoutIfNeeded();
    auto thumbnail = [&]() -> std::optional<gfx::Image> {
        auto* cell =
            dynamic_cast<kits::ImagePickerCell*>(grid->cellForItem(ui::IndexPath::forItem(0)));
        return cell ? cell->thumbnail() : std::nullopt;
    };
    for (int turn = 0; turn < 200 && !thumbnail(); ++turn)
        foundation::RunLoop::main().runFor(0.02);
    auto shownThumbnail = thumbnail();
    ASSERT_TRUE(shownThumbnail);
    // Only after the thumbnail is turned upright must red sit in the top fifth and blue in the
    // bottom fifth; a colour distance of up to 32 allows for encoding loss.
    gfx::Image upright = shownThumbnail->upright();
    int w = upright.pixelWidth(), h = upright.pixelHeight();
    EXPECT_LE(lumora::testing::distance(upright.pixel(w / 2, h / 5), lumora::testing::kRed), 32);
    EXPECT_LE(lumora::testing::distance(upright.pixel(w / 2, 4 * h / 5), lumora::testing::kBlue),
              32);
}

// seven.mov is aged 50 s, so it lists ahead of clip.mp4 at 100 s.
TEST_F(ImagePickerFixture, VideosShowTheirLengthAndUnreadableOnesNone) {
    auto clip = foundation::Url::fileUrl(root + "/Videos/seven.mov");
    lumora::testing::VideoFixture sevenSeconds;
    sevenSeconds.frameTimes = lumora::testing::regularTimes(7, 1, 1);
    ASSERT_FALSE(lumora::testing::writeVideo(clip, sevenSeconds));
    age(clip.path(), 50);
    auto shown = picker({ImagePickerController::mediaTypeMovie});
    shown->loadViewIfNeeded();
    shown->reloadAssets();
    ASSERT_EQ(names(*shown), (std::vector<std::string>{"seven.mov", "clip.mp4"}));
    auto* grid = dynamic_cast<ui::CollectionView*>(
        shown->view()->viewWithAccessibilityIdentifier("imagePicker.grid"));
    ASSERT_NE(grid, nullptr);
    shown->view()->layoutIfNeeded();
    grid->layoutIfNeeded();
    auto lengthOf = [&](int item) {
        auto* cell =
            dynamic_cast<kits::ImagePickerCell*>(grid->cellForItem(ui::IndexPath::forItem(item)));
        // "no cell" is non-empty, so a missing cell ends the polling loop at once and then shows
        // up in the failure message instead of an empty string.
        return cell ? cell->durationText() : std::string("no cell");
    };
    // Waits only on item 0, the readable video; item 1 is expected to stay empty.
    for (int turn = 0; turn < 200 && lengthOf(0).empty(); ++turn)
        foundation::RunLoop::main().runFor(0.02);
    EXPECT_EQ(lengthOf(0), "0:07");
    // Not a video the media layer can read: no length, no crash.
    EXPECT_EQ(lengthOf(1), "");
}

// Lengths are rounded to the nearest second: 6.6 becomes 0:07 and 59.4 becomes 0:59. Minutes are
// unpadded below an hour, 750 s = 12×60+30 gives 12:30, and an hour adds a field, so 3723 s = 1 h
// 2 m 3 s gives 1:02:03.
TEST(ImagePickerCell, FormatsLengthsAsAPhonesPickerDoes) {
    struct Case {
        double seconds;
        const char* shown;
    };
    // Streaming seconds into the expectation names the failing input.
    for (auto [seconds, shown] :
         {Case{0, "0:00"}, Case{7, "0:07"}, Case{6.6, "0:07"}, Case{59.4, "0:59"}, Case{61, "1:01"},
          Case{750, "12:30"}, Case{3723, "1:02:03"}})
        EXPECT_EQ(kits::ImagePickerCell::formatDuration(seconds), shown) << seconds;
}

// Both setDuration(nullopt) and prepareForReuse must leave the length text empty, so a reused cell
// shows no stale length.
TEST(ImagePickerCell, HidesTheLengthWhenThereIsNone) {
    kits::ImagePickerCell cell;
    cell.setDuration(12);
    EXPECT_EQ(cell.durationText(), "0:12");
    cell.setDuration(std::nullopt);
    EXPECT_EQ(cell.durationText(), "");
    cell.setDuration(5);
    cell.prepareForReuse();
    EXPECT_EQ(cell.durationText(), "");
}

// Checks that a touch begun while the sheet is still sliding in picks nothing, even when it is
// lifted after the slide ends, and that a later touch at the same point picks the first item.
TEST_F(ImagePickerFixture, TouchesWhileThePickerSlidesInPickNothing) {
    foundation::Clock::useManual();
    ui::Screen::main().reset();
    auto home = std::make_shared<ui::ViewController>();
    host::HeadlessHost host;
    host.show(home);
    auto shown = picker({ImagePickerController::mediaTypeImage});
    home->present(shown, true);
    // Only 0.01 of the animated presentation has run, so the sheet is mid-slide.
    foundation::RunLoop::main().advance(0.01);
    ASSERT_TRUE(shown->isBeingPresented());
    // Where the first item lies once the sheet is up.
    gfx::Point first{50, 120};
    host.touchDown(1, first);
    host.touchUp(1, first);
    // A finger put down while it slides and lifted once it is up.
    host.touchDown(2, first);
    foundation::RunLoop::main().advance(1);
    ASSERT_FALSE(shown->isBeingPresented());
    host.touchUp(2, first);
    // Neither touch 1, entirely during the slide, nor touch 2, begun during it, may reach the
    // grid.
    EXPECT_TRUE(delegate->picked.empty());

    host.touchDown(3, first);
    host.touchUp(3, first);
    ASSERT_EQ(delegate->picked.size(), 1u);
    // The first item is new.png because the list is newest first.
    EXPECT_EQ(delegate->picked[0].phAsset->url.lastPathComponent(), "new.png");
    foundation::Clock::useReal();
}
