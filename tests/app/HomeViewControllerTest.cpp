/*
 * Drives a storyboard-made HomeViewController inside a headless host. It covers the background
 * chosen by screen height, the effects of loading and appearing, and how the button tag picks the
 * picker's media type and the next scene. It also covers the photo-access flow for each stored
 * status, the store button and library thumbnails. The fixture puts a recording process runner and
 * a held prompter in the shared slots, zeroes the tap counter and stores "authorized" access, so a
 * tap opens the picker at once unless a test changes the status. Tests call `show()` before
 * touching `home`, `navigation` or `host`.
 */
#include "app/HomeViewController.h"

#include "common/HomeRouteTarget.h"
#include "common/ImagePickerShared.h"
#include "foundation/Clock.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "gfx/Image.h"
#include "host/HeadlessHost.h"
#include "kits/ImagePickerCell.h"
#include "services/Application.h"
#include "services/ConsentPrompter.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "services/ProcessRunner.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/UiTestDriver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace lumora;
using services::AuthorizationStatus;

namespace {

// User-defaults counter that tests expect to grow by one per feature tap, including cancelled and
// refused ones.
constexpr const char* countKey = "APP_OPENED_COUNT";

// Records each argument list it is asked to start and reports success without running anything.
// Asking for output always yields nothing.
struct NoProcesses : services::ProcessRunner {
    std::vector<std::vector<std::string>> started;
    bool start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
    std::optional<std::string> output(const std::vector<std::string>&, double) override {
        return std::nullopt;
    }
};

// Keeps the photo-access question open until the test answers it.
struct HeldPrompter : services::ConsentPrompter {
    // The stored answer may be called from another thread than the one that stored it, as in the
    // granted-access test.
    std::mutex mutex;
    std::function<void(size_t)> pending;
    void ask(const std::string&, const std::string&, const std::vector<std::string>&,
             std::function<void(size_t)> answer) override {
        std::lock_guard lock(mutex);
        pending = std::move(answer);
    }
    // True once a callback is stored. It stays true after the test answers, since `pending` is
    // never cleared.
    bool asked() {
        std::lock_guard lock(mutex);
        return static_cast<bool>(pending);
    }
};

// A next screen that records what the home screen handed it.
struct RecordingScene : ui::ViewController, HomeRouteTarget {
    std::string name;
    HomeRouteInputs inputs;
    explicit RecordingScene(std::string sceneName) : name(std::move(sceneName)) {}
    // Copies the inputs so a test can check `selectedUrl`, `isFirst` and `btnTag` after routing.
    void receiveHomeInputs(const HomeRouteInputs& given) override { inputs = given; }
};

// Stores the authorization as a name such as "denied" or "notDetermined". `SetUp` stores
// "authorized" before each test.
void setStatus(const std::string& name) {
    services::PlatformSettings::shared().setString(
        services::PlatformSettings::photoLibraryAuthorizationKey, name);
}

struct HomeFixture : ::testing::Test {
    ui::Storyboard scenes;
    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<host::HeadlessHost> host;
    // Handed to the shared application in `SetUp`, so the store button's launch lands in
    // `started`.
    std::shared_ptr<NoProcesses> processes = std::make_shared<NoProcesses>();
    std::shared_ptr<HeldPrompter> prompter = std::make_shared<HeldPrompter>();

    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        services::Application::shared().setProcessRunner(processes);
        services::ConsentPrompter::setShared(prompter);
        foundation::UserDefaults::standard().setInteger(countKey, 0);
        setStatus("authorized");
        // Lets `show()` build the screen through the storyboard, the way the app does.
        scenes.registerScene(HomeViewController::storyboardIdentifier,
                             [] { return std::make_shared<HomeViewController>(); });
    }

    void TearDown() override {
        // The shared picker outlives each test. Dismissing it here means the next test does not
        // start with it presented.
        if (auto* presenter = imagePicker()->presentingViewController())
            presenter->dismiss(false);
        // The host goes first so that the following `settle` runs the work its teardown queues.
        host.reset();
        settle();
        foundation::Clock::useReal();
        services::ConsentPrompter::setShared(nullptr);
    }

    // Each call builds a fresh screen, navigation controller and host. Loops that call it again
    // drop the old host first.
    void show() {
        home = std::static_pointer_cast<HomeViewController>(
            scenes.instantiate(HomeViewController::storyboardIdentifier));
        navigation = std::make_shared<ui::NavigationController>(home);
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        settle();
    }

    static void settle(double seconds = 1) { foundation::RunLoop::main().advance(seconds); }

    void tap(int tag) {
        // Finds the feature button in the loaded view. The loading test shows tags 1 to 6 exist.
        auto* button = dynamic_cast<ui::Button*>(home->view()->viewWithTag(tag));
        ASSERT_NE(button, nullptr) << "no feature button with tag " << tag;
        // Taps through the driver so the button's own wired action runs, unlike calling
        // `backplayBtn` directly.
        lumora::testing::UiTestDriver driver(*host);
        ASSERT_TRUE(driver.tap(button));
        settle();
    }

    bool pickerShown() const {
        // Compares pointers with the shared picker. It is false before `show()`, when `home` is
        // still null.
        return home && home->presentedViewController() == imagePicker().get();
    }
    ui::AlertController* alert() const {
        // Null when nothing is presented or what is presented is not an alert.
        return dynamic_cast<ui::AlertController*>(home->presentedViewController());
    }
    static int64_t count() { return foundation::UserDefaults::standard().integerForKey(countKey); }

    // Runs the main queue until `condition` holds. The answer comes from
    // the library's own thread and what it opens is animated on the manual
    // clock, so the clock moves on a little at each turn.
    static bool waitFor(const std::function<bool()>& condition) {
        // Moves the clock 0.02 s at each turn so animated presentations can finish while the wait
        // lasts.
        return lumora::testing::pumpUntil([&] {
            foundation::RunLoop::main().advance(0.02);
            return condition();
        });
    }

    void registerRecording(const std::string& name) {
        // The name is captured by value, so each made scene keeps the name it was registered
        // under.
        scenes.registerScene(name, [name] { return std::make_shared<RecordingScene>(name); });
    }

    RecordingScene* top() const {
        // Null while the top screen is not a recording scene, for example when home is still on
        // top.
        return dynamic_cast<RecordingScene*>(navigation->topViewController());
    }
};

} // namespace

TEST_F(HomeFixture, TallScreensGetTheTallBackground) {
    struct Case {
        double height;
        const char* picture;
    };
    // 812 and 811 bracket the switch: 812 points gets "homebgX" and 811 gets "homebg". The other
    // two heights check one clearly tall and one clearly short screen.
    for (Case c :
         {Case{812, "homebgX"}, Case{811, "homebg"}, Case{844, "homebgX"}, Case{667, "homebg"}}) {
        ui::Screen::main().setSize({390, c.height});
        // A new controller for each case, since the height check below runs before the view is
        // loaded.
        auto screen = std::make_shared<HomeViewController>();
        EXPECT_EQ(screen->height, c.height);
        screen->loadViewIfNeeded();
        ASSERT_NE(screen->homeBg, nullptr);
        auto expected = gfx::Image::named(c.picture);
        ASSERT_TRUE(expected) << c.picture;
        ASSERT_TRUE(screen->homeBg->image());
        // The pictures are matched by size, so this check relies on "homebg" and "homebgX" having
        // different sizes.
        EXPECT_EQ(screen->homeBg->image()->size(), expected->size()) << c.height;
    }
}

TEST_F(HomeFixture, LoadingWritesOnceAndAppearingHidesTheBarAndSetsTheStoreButton) {
    // Clears the flag first so that only loading the screen can set it.
    foundation::UserDefaults::standard().setBool("Once", false);
    show();
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("Once"));
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_NE(home->premiumBtn, nullptr);
    EXPECT_TRUE(home->premiumBtn->image(ui::ControlStateNormal));
    EXPECT_EQ(home->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
    // Every feature button from 1 to 6 needs a picture, a title and a center inside the home view.
    for (int tag = 1; tag <= 6; ++tag) {
        auto* button = dynamic_cast<ui::Button*>(home->view()->viewWithTag(tag));
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_TRUE(button->image(ui::ControlStateNormal)) << tag;
        EXPECT_TRUE(button->title(ui::ControlStateNormal)) << tag;
        EXPECT_TRUE(home->view()->bounds().contains(button->frame().center()));
    }
}

TEST_F(HomeFixture, TagChoosesThePickersMediaType) {
    show();
    // Tags 0 and 7 have no button, yet calling the action with them still opens the picker. Only
    // tag 2 asks for pictures.
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7}) {
        auto button = std::make_shared<ui::Button>();
        button->setTag(tag);
        home->backplayBtn(button.get());
        settle();
        ASSERT_TRUE(pickerShown()) << tag;
        auto picker = imagePicker();
        EXPECT_EQ(picker->mediaTypes(),
                  std::vector<std::string>{tag == 2 ? "public.image" : "public.movie"})
            << tag;
        EXPECT_FALSE(picker->allowsEditing());
        EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
        EXPECT_EQ(picker->sourceType(), kits::ImagePickerSourceType::PhotoLibrary);
        EXPECT_EQ(picker->delegate().get(),
                  static_cast<kits::ImagePickerControllerDelegate*>(home.get()));
        // Cancelling through the picker runs the delegate's cancel path instead of just
        // dismissing.
        picker->cancel();
        settle();
        EXPECT_FALSE(pickerShown());
    }
    // Eight calls, one per tag, give a count of 8: each call counts once whatever the tag.
    EXPECT_EQ(count(), 8);
}

TEST_F(HomeFixture, TheSharedPickerIsMadeOnceAndKept) {
    // Two calls return the same picker.
    EXPECT_EQ(imagePicker().get(), imagePicker().get());
}

TEST_F(HomeFixture, CancelCountsTheTapOnceAndChangesNothingElse) {
    show();
    tap(4);
    ASSERT_TRUE(pickerShown());
    EXPECT_EQ(count(), 1);
    imagePicker()->cancel();
    settle();
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(count(), 1);
    // A cancel keeps the tapped tag and pushes nothing.
    EXPECT_EQ(home->btnTag, 4);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    tap(4);
    EXPECT_EQ(count(), 2);
}

TEST_F(HomeFixture, DeniedOrRestrictedAccessOffersTheSettings) {
    // Each status gets a fresh screen. The host is dropped and the counter zeroed at the end, so
    // `count() == 1` holds again.
    for (const char* status : {"denied", "restricted"}) {
        setStatus(status);
        show();
        int requestsBefore = services::Application::shared().settingsPageRequests();
        tap(1);
        ui::AlertController* shown = alert();
        ASSERT_NE(shown, nullptr) << status;
        EXPECT_EQ(shown->title(), "Settings");
        EXPECT_EQ(shown->message(), "Please modify your settings and allow library access.");
        ASSERT_EQ(shown->actions().size(), 2u);
        EXPECT_EQ(shown->actions()[0].title, "Open Settings");
        EXPECT_EQ(shown->actions()[1].title, "Cancel");
        // The tap is counted even though access was refused by the stored status.
        EXPECT_EQ(count(), 1);
        // Action 0, "Open Settings", must raise the settings request count by exactly one and
        // close the alert.
        shown->triggerAction(0);
        settle();
        EXPECT_EQ(services::Application::shared().settingsPageRequests(), requestsBefore + 1);
        EXPECT_EQ(home->presentedViewController(), nullptr);
        host.reset();
        foundation::UserDefaults::standard().setInteger(countKey, 0);
    }
}

TEST_F(HomeFixture, NotDeterminedThenGrantedOpensThePickerOnTheMainQueue) {
    setStatus("notDetermined");
    show();
    tap(5);
    ASSERT_TRUE(prompter->asked());
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(count(), 1);
    // Answers with choice 1, the grant, from another thread, so the picker must still come up
    // through the main queue.
    std::thread user([this] { prompter->pending(1); });
    user.join();
    ASSERT_TRUE(waitFor([this] { return pickerShown(); }));
    EXPECT_EQ(imagePicker()->mediaTypes(), std::vector<std::string>{"public.movie"});
}

TEST_F(HomeFixture, RefusedAccessOpensNothing) {
    setStatus("notDetermined");
    show();
    tap(1);
    ASSERT_TRUE(prompter->asked());
    // Answers with choice 0, the refusal. The wait lasts until the library reports Denied, and the
    // settle runs anything that answer queued.
    prompter->pending(0);
    waitFor([] {
        return services::PhotoLibrary::shared().authorizationStatus() ==
               AuthorizationStatus::Denied;
    });
    settle();
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(HomeFixture, LimitedStatusOpensNothing) {
    show();
    int presented = 0;
    int settings = 0;
    // Runs the flow directly with counting steps. A Limited status must trigger neither a
    // presentation nor the settings page.
    PhotoAccessSteps steps;
    steps.present = [&] { ++presented; };
    steps.presentIfAuthorized = [&](AuthorizationStatus, std::function<void()>) { ++presented; };
    steps.openSettings = [&] { ++settings; };
    runPhotoAccessFlow(AuthorizationStatus::Limited, *home, steps);
    settle();
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(settings, 0);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(HomeFixture, AStoredLimitedGrantReadsAsAuthorizedAndGetsThePicker) {
    // Unlike the direct Limited call above, a stored "limited" goes through the tap path and still
    // gets the picker.
    setStatus("limited");
    show();
    tap(1);
    EXPECT_TRUE(pickerShown());
}

TEST_F(HomeFixture, PickedVideosAreRoutedByTag) {
    registerRecording("BackplayViewController");
    registerRecording("ArrangeVideoController");
    struct Case {
        int tag;
        const char* scene;
    };
    auto url = foundation::Url::fileUrl("/videos/picked.mp4");
    // Only tag 3 goes to the arranging scene. Every other tag, including 0 and 7, goes to the
    // backplay scene.
    for (Case c : {Case{1, "BackplayViewController"}, Case{3, "ArrangeVideoController"},
                   Case{4, "BackplayViewController"}, Case{5, "BackplayViewController"},
                   Case{7, "BackplayViewController"}, Case{0, "BackplayViewController"}}) {
        show();
        auto button = std::make_shared<ui::Button>();
        button->setTag(c.tag);
        home->backplayBtn(button.get());
        settle();
        ASSERT_TRUE(pickerShown());
        kits::ImagePickerInfo info;
        info.mediaType = "public.movie";
        info.mediaURL = url;
        // Calls the delegate with hand-made info instead of picking in the grid.
        home->imagePickerControllerDidFinishPicking(*imagePicker(), info);
        settle();
        EXPECT_FALSE(pickerShown());
        RecordingScene* next = top();
        ASSERT_NE(next, nullptr) << c.tag;
        EXPECT_EQ(next->name, c.scene);
        EXPECT_EQ(next->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
        EXPECT_EQ(next->inputs.selectedUrl, url);
        // `isFirst` and `btnTag` are checked only on the backplay route.
        if (std::string(c.scene) == "BackplayViewController") {
            EXPECT_TRUE(next->inputs.isFirst);
            EXPECT_EQ(next->inputs.btnTag, c.tag);
        }
        // Drops the host so the next `show()` starts from a fresh screen.
        host.reset();
    }
}

TEST_F(HomeFixture, APickedPictureOpensThePhotoToolAtItsStoredSize) {
    registerRecording("PhotoBGRemoverController");
    std::string path = lumora::testing::TestSandbox::program().path() + "/picked.png";
    // A 6 by 4 picture with 4 bytes per pixel needs 6 × 4 × 4 = 96 bytes, each set to 200.
    std::vector<std::uint8_t> rgba(6 * 4 * 4, 200);
    auto png = gfx::Image::fromPixels(6, 4, rgba).pngData();
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    show();
    tap(2);
    ASSERT_TRUE(pickerShown());
    kits::ImagePickerInfo info;
    info.mediaType = "public.image";
    // The picture reaches the tool through this library item, which points at the file written
    // above.
    info.phAsset = services::PhotoAsset{path, foundation::Url::fileUrl(path),
                                        services::AssetMediaType::Image, 0};
    home->imagePickerControllerDidFinishPicking(*imagePicker(), info);
    // The push is awaited by pumping the queue rather than a single settle.
    ASSERT_TRUE(waitFor([this] { return top() != nullptr; }));
    EXPECT_EQ(top()->name, "PhotoBGRemoverController");
    ASSERT_TRUE(top()->inputs.selectedImage);
    EXPECT_EQ(top()->inputs.selectedImage->pixelWidth(), 6);
    EXPECT_EQ(top()->inputs.selectedImage->pixelHeight(), 4);
}

TEST_F(HomeFixture, APictureWithoutLibraryItemLeavesHomeAsItIs) {
    registerRecording("PhotoBGRemoverController");
    show();
    tap(2);
    kits::ImagePickerInfo info;
    info.mediaType = "public.image";
    // With no library item, the picker closes and nothing is pushed.
    home->imagePickerControllerDidFinishPicking(*imagePicker(), info);
    settle();
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(HomeFixture, MissingScenesFailSoftlyWithALogLine) {
    show();
    // Neither scene is registered in this fixture's storyboard, so routing fails. The single log
    // line names the missing scene.
    for (int tag : {1, 3}) {
        home->btnTag = tag;
        foundation::LogCapture capture;
        home->openPickedVideo(foundation::Url::fileUrl("/videos/picked.mp4"));
        settle();
        auto lines = capture.waitForLines(1);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(tag == 3 ? "ArrangeVideoController" : "BackplayViewController"),
                  std::string::npos);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
}

TEST_F(HomeFixture, StoreButtonOpensTheStorePage) {
    show();
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap(home->premiumBtn));
    // One launch is expected: "xdg-open" with the store page address.
    ASSERT_EQ(processes->started.size(), 1u);
    EXPECT_EQ(
        processes->started[0],
        (std::vector<std::string>{"xdg-open", services::PlatformSettings::storePageAddress()}));
}

TEST_F(HomeFixture, IsRegisteredInTheMainStoryboard) {
    // Registers into the main storyboard under "HomeViewController", the name looked up below.
    HomeViewController::registerScene();
    EXPECT_NE(dynamic_cast<HomeViewController*>(
                  ui::Storyboard::main().instantiate("HomeViewController").get()),
              nullptr);
}

TEST_F(HomeFixture, ThePickerShowsALibraryVideoByItsFirstPicture) {
    auto& library = services::PhotoLibrary::shared();
    std::filesystem::create_directories(library.videosFolder().path());
    lumora::testing::VideoFixture fixture;
    fixture.frameTimes = lumora::testing::regularTimes(4, 1, 10);
    auto clip = library.videosFolder().appendingPathComponent("thumbnail-clip.mov");
    // Writing reports no error by returning `nullopt`.
    ASSERT_EQ(lumora::testing::writeVideo(clip, fixture), std::nullopt);
    show();
    tap(1);
    ASSERT_TRUE(pickerShown());
    auto& assets = imagePicker()->assets();
    auto found = std::ranges::find_if(assets, [&](const services::PhotoAsset& asset) {
        return asset.url.lastPathComponent() == "thumbnail-clip.mov";
    });
    ASSERT_NE(found, assets.end());
    // The asset's position in the picker's list is used as its item in the grid.
    int item = static_cast<int>(found - assets.begin());
    auto* grid = dynamic_cast<ui::CollectionView*>(
        host->window().viewWithAccessibilityIdentifier("imagePicker.grid"));
    ASSERT_NE(grid, nullptr);
    auto thumbnail = [&]() -> std::optional<gfx::Image> {
        // Lays out the window before asking for the cell, so the cell for that item can exist.
        host->window().layoutForDisplay();
        auto* cell =
            dynamic_cast<kits::ImagePickerCell*>(grid->cellForItem(ui::IndexPath::forItem(item)));
        return cell ? cell->thumbnail() : std::nullopt;
    };
    // The thumbnail appears later, so the lookup is repeated while the queue runs.
    ASSERT_TRUE(waitFor([&] { return thumbnail().has_value(); }));
    EXPECT_GT(thumbnail()->pixelWidth(), 0);
    // Removes the clip so the library's videos folder does not keep it for other tests.
    std::filesystem::remove(clip.path());
}
