/*
 * Tests ShareViewController through a headless host: each test fills in a picture or a video,
 * pushes the screen onto a navigation controller, taps its controls through the UI test driver and
 * advances the main run loop so the screen can react. The fixture swaps in a manual clock and one
 * RecordingRunner for both the application and the document handlers. Queries for installed
 * desktop apps are therefore recorded and answered from canned replies instead of being run.
 * Saving and sharing are judged by the alert presented, the files in the photo library's
 * saved-items folder and the opened-count default, which every test starts at zero.
 */
#include "app/ShareViewController.h"

#include "foundation/Clock.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "host/HeadlessHost.h"
#include "kits/ActionSheet.h"
#include "kits/ComposeSheet.h"
#include "kits/OpenInMenu.h"
#include "kits/ShareSheet.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "services/Application.h"
#include "services/DocumentHandlers.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/RecordingRunner.h"
#include "testing/TestSandbox.h"
#include "testing/UiTestDriver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using lumora::testing::pumpAdvancingUntil;

using lumora::testing::RecordingRunner;

using namespace lumora;
namespace fs = std::filesystem;
using Argv = RecordingRunner::Argv;

namespace {

// User-defaults key that each save tap raises by one; SetUp zeroes it and count() reads it back.
constexpr const char* countKey = "APP_OPENED_COUNT";

// Builds an opaque test image: every fourth byte (alpha) is 255 and the colour bytes follow (i *
// 7) % 251, so the first pixel is 0, 7, 14, 255. It is never the all-zero image the blank-picture
// test builds.
gfx::Image picture(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i * 7) % 251);
    return gfx::Image::fromPixels(width, height, rgba);
}

// Returns a toned clip in the program's sandbox folder, writing it only when the file is absent,
// so cases that reuse a name share one file; writeVideo returns an error on failure, and the URL
// is returned even then.
foundation::Url clip(const std::string& name) {
    auto url =
        foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/" + name);
    if (!fs::exists(url.path())) {
        lumora::testing::VideoFixture fixture;
        fixture.frameTimes = lumora::testing::regularTimes(10, 1, 10);
        fixture.withTone = true;
        EXPECT_FALSE(lumora::testing::writeVideo(url, fixture));
    }
    return url;
}

// Argv of the query the screen's runner sends to learn which handler owns a URL scheme; tests use
// it as a key into runner->answers and to search runner->asked. A scheme with no answer is treated
// as not installed.
Argv schemeQuery(const std::string& scheme) {
    return {"xdg-mime", "query", "default", "x-scheme-handler/" + scheme};
}

// Each test makes its own screen, navigation controller and host; cases inside one test call
// host.reset() before the next push replaces them.
struct ResultScreen : ::testing::Test {
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ShareViewController> share;
    std::unique_ptr<host::HeadlessHost> host;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();

    void SetUp() override {
        // The manual clock makes time pass only through RunLoop::advance and the pump helpers, so
        // waits are deterministic.
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        services::Application::shared().setProcessRunner(runner);
        services::DocumentHandlers::shared().setProcessRunner(runner);
        // Photo library access is marked authorized, so saves go on to write into the library's
        // folders.
        services::PlatformSettings::shared().setString(
            services::PlatformSettings::photoLibraryAuthorizationKey, "authorized");
        foundation::UserDefaults::standard().setInteger(countKey, 0);
    }
    void TearDown() override {
        // The host is released before the screen it shows, and one more second of loop runs while
        // the manual clock is still active. Only then are the real clock and system runners
        // restored.
        host.reset();
        share.reset();
        navigation.reset();
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
        services::Application::shared().setProcessRunner(services::ProcessRunner::system());
        services::DocumentHandlers::shared().setProcessRunner(services::ProcessRunner::system());
        // Clears any compose-sheet provider a test installed, so it does not carry over into the
        // next test.
        kits::ComposeSheet::setProvider({});
    }

    // The input is set before the push, which is when the screen acts on it.
    void showPicture(gfx::Image image) {
        share = std::make_shared<ShareViewController>();
        share->finalImage = std::move(image);
        push();
    }
    // A nullopt URL gives a video screen with no input, which one test uses for its log line.
    void showVideo(std::optional<foundation::Url> url) {
        share = std::make_shared<ShareViewController>();
        share->isVideo = true;
        share->videoURL = std::move(url);
        push();
    }
    // A plain root sits under the screen, so popping has somewhere to return to. The half second
    // of loop lets the screen appear before the test inspects it.
    void push() {
        navigation =
            std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        navigation->pushViewController(share, false);
        foundation::RunLoop::main().advance(0.5);
    }

    // Null when nothing is presented or the presented controller is not an alert.
    ui::AlertController* alert() const {
        return dynamic_cast<ui::AlertController*>(share->presentedViewController());
    }
    // Closes what the screen presents.
    void closePresented() {
        // Dismisses only when something is presented, then runs a second of loop so the next tap
        // meets a bare screen.
        if (share->presentedViewController())
            share->dismiss(false);
        foundation::RunLoop::main().advance(1);
    }
    // Finds the button by tag inside the screen's view. An ASSERT here ends only this helper, not
    // the calling test, and half a second of loop follows the tap so synchronous alerts can be
    // checked at once.
    void tapTarget(int tag) {
        auto* button = dynamic_cast<ui::Button*>(share->view()->viewWithTag(tag));
        ASSERT_NE(button, nullptr) << tag;
        lumora::testing::UiTestDriver driver(*host);
        ASSERT_TRUE(driver.tap(button)) << tag;
        foundation::RunLoop::main().advance(0.5);
    }
    // Returns whether the driver found and tapped the "share.save" control; it does not wait for
    // the outcome.
    bool tapSave() {
        lumora::testing::UiTestDriver driver(*host);
        return driver.tap("share.save");
    }
    static int64_t count() { return foundation::UserDefaults::standard().integerForKey(countKey); }

    // Makes the library's "Lumora" folder impossible to create.
    static foundation::Url blockSavedItems(const foundation::Url& libraryFolder) {
        // Puts a regular file where the saved-items folder would be created inside the library
        // folder, so writing there fails. The returned path lets the caller remove that file
        // afterwards.
        auto blocked =
            libraryFolder.appendingPathComponent(services::PhotoLibrary::savedItemsFolderName);
        fs::create_directories(libraryFolder.path());
        fs::remove_all(blocked.path());
        std::ofstream(blocked.path()) << "not a folder";
        return blocked;
    }
};

} // namespace

// Registration must come first; the storyboard then builds the screen from its identifier.
TEST_F(ResultScreen, IsRegisteredUnderItsIdentifier) {
    ShareViewController::registerScene();
    auto made = ui::Storyboard::main().instantiate("ShareViewController");
    EXPECT_NE(std::dynamic_pointer_cast<ShareViewController>(made), nullptr);
}

// After popping, swipe-back is checked again: leaving the screen does not turn it back on.
TEST_F(ResultScreen, APictureScreenShowsThePictureMakesNoPlayerAndTurnsSwipeBackOff) {
    auto shown = picture(40, 30);
    showPicture(shown);
    ASSERT_NE(share->finalImageVIew, nullptr);
    ASSERT_TRUE(share->finalImageVIew->image());
    EXPECT_EQ(share->finalImageVIew->image()->pixelWidth(), 40);
    EXPECT_TRUE(share->finalImageVIew->isUserInteractionEnabled());
    EXPECT_EQ(share->player, nullptr);
    EXPECT_TRUE(share->containerView->subviews().empty());
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
    navigation->popViewController(false);
    foundation::RunLoop::main().advance(0.5);
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
}

// A video screen embeds a player view with controls in its container and starts playing by itself.
TEST_F(ResultScreen, AVideoStartsByItselfAndLoopsFromTheStartOnTheMainThread) {
    showVideo(clip("result.mov"));
    ASSERT_NE(share->player, nullptr);
    EXPECT_EQ(share->vcPlayer->player(), share->player);
    EXPECT_EQ(share->vcPlayer->superview(), share->containerView);
    EXPECT_TRUE(share->vcPlayer->showsPlaybackControls());
    ASSERT_TRUE(pumpAdvancingUntil([&] { return share->player->rate() == 1; }));

    // The observer counts end-of-item notifications on the posting thread; after the first end,
    // the loop must be playing again from under half a second in.
    int ends = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, share->player->currentItem().get(),
        foundation::DeliveryMode::PostingThread, [&ends](const auto&) { ++ends; });
    ASSERT_TRUE(pumpAdvancingUntil([&] { return ends >= 1; }));
    ASSERT_TRUE(pumpAdvancingUntil([&] {
        return share->player->rate() == 1 && share->player->currentTime().seconds() < 0.5;
    }));
    foundation::NotificationCenter::defaultCenter().removeObserver(token);

    // Leaving pauses and ends the loop.
    navigation->popViewController(false);
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(share->player->rate(), 0);
}

// Each block has its own LogCapture, and only the first captured line is checked for the
// missing-input wording.
TEST_F(ResultScreen, AScreenWithoutItsInputLogsOneLineAndShowsNothing) {
    {
        foundation::LogCapture output;
        showVideo(std::nullopt);
        auto lines = output.waitForLines(1);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("without a video"), std::string::npos);
        EXPECT_EQ(share->player, nullptr);
    }
    {
        foundation::LogCapture output;
        showPicture(gfx::Image());
        auto lines = output.waitForLines(1);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("without a picture"), std::string::npos);
    }
}

// The title is an optional: std::string() is a present but empty title, which a successful picture
// save expects, while a video save expects "Saved !". For blocked cases the message is only
// required to be non-empty.
TEST_F(ResultScreen, SavingShowsTheAlertOfItsOutcomeAndCountsAtOnce) {
    struct Case {
        bool video;
        bool blocked;
        std::optional<std::string> title;
        std::string message;
    };
    auto& library = services::PhotoLibrary::shared();
    for (const Case& c : {Case{false, false, std::string(), "Photo saved to gallery."},
                          Case{false, true, std::string("Error while saving !"), ""},
                          Case{true, false, std::string("Saved !"), "Video saved to gallery."},
                          Case{true, true, std::string("Error while saving !"), ""}}) {
        // The blocking file goes inside the pictures or videos folder that matches the case.
        auto folder = c.video ? library.videosFolder() : library.picturesFolder();
        std::optional<foundation::Url> blocked;
        if (c.blocked)
            blocked = blockSavedItems(folder);
        if (c.video)
            showVideo(clip("saved.mov"));
        else
            showPicture(picture(16, 12));
        int64_t before = count();
        ASSERT_TRUE(tapSave());
        // The count must already be raised when the tap returns, before any alert appears.
        EXPECT_EQ(count(), before + 1) << "counted before the outcome";
        ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; })) << c.video << c.blocked;
        EXPECT_EQ(alert()->title(), c.title);
        ASSERT_TRUE(alert()->message());
        if (c.blocked)
            EXPECT_FALSE(alert()->message()->empty());
        else
            EXPECT_EQ(alert()->message(), c.message);
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, std::string("Okay"));
        closePresented();
        // The blocking file is removed and the host released, so the next case starts unblocked.
        if (blocked)
            fs::remove(blocked->path());
        host.reset();
    }
}

// The saved-items folder is emptied first, so the file count reflects only these two taps.
TEST_F(ResultScreen, TwoSaveTapsSaveTwoItemsAndCountTwoUses) {
    auto folder = services::PhotoLibrary::shared().picturesFolder().appendingPathComponent(
        services::PhotoLibrary::savedItemsFolderName);
    fs::remove_all(folder.path());
    showPicture(picture(16, 12));
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(tapSave());
        ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->message(), std::string("Photo saved to gallery."));
        closePresented();
    }
    EXPECT_EQ(count(), 2);
    size_t saved = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++saved;
    EXPECT_EQ(saved, 2u);
}

// Four cases cover video and picture, each with and without a save before the first share. Every
// case shares twice.
TEST_F(ResultScreen, SharingHandsOnACopyUnderAPersonsNameInTheUsersLumoraFolder) {
    auto& library = services::PhotoLibrary::shared();
    struct Case {
        bool video;
        bool savedFirst;
    };
    for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        auto folder = (c.video ? library.videosFolder() : library.picturesFolder())
                          .appendingPathComponent(services::PhotoLibrary::savedItemsFolderName);
        fs::remove_all(folder.path());
        // The clip is made for every case but shown only in the video ones.
        auto file = clip("shared.mov");
        if (c.video)
            showVideo(file);
        else
            showPicture(picture(10, 10));
        if (c.savedFirst) {
            ASSERT_TRUE(tapSave());
            ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
            closePresented();
        }
        lumora::testing::UiTestDriver driver(*host);
        std::optional<foundation::Url> handed;
        for (int tap = 0; tap < 2; ++tap) {
            ASSERT_TRUE(driver.tap("share.share"));
            ASSERT_TRUE(
                pumpAdvancingUntil([&] { return share->presentedViewController() != nullptr; }));
            auto* sheet = dynamic_cast<kits::ShareSheet*>(share->presentedViewController());
            ASSERT_NE(sheet, nullptr) << c.video;
            ASSERT_TRUE(sheet->file());
            // In the folder the user saves to, named after the app and the
            // time, and headed so; a second share hands on the same copy.
            EXPECT_EQ(fs::path(sheet->file()->path()).parent_path(), fs::path(folder.path()));
            EXPECT_TRUE(sheet->file()->lastPathComponent().starts_with("Lumora_"));
            EXPECT_EQ(sheet->heading(), sheet->file()->lastPathComponent());
            if (handed) {
                EXPECT_EQ(sheet->file(), handed);
            }
            handed = sheet->file();
            closePresented();
        }
        std::vector<fs::path> inFolder;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            inFolder.push_back(entry.path());
        // With savedFirst set, one file in the folder means sharing reused the saved copy rather
        // than writing another.
        ASSERT_EQ(inFolder.size(), 1u) << "the saved copy is the one handed on";
        auto bytes = foundation::FileManager::defaultManager().contents(*handed);
        ASSERT_TRUE(bytes);
        // A video copy must match the clip byte for byte; a picture copy must decode to exactly
        // the shown pixels.
        if (c.video) {
            EXPECT_EQ(bytes.value(),
                      foundation::FileManager::defaultManager().contents(file).value());
        } else {
            auto decoded = gfx::Image::decode(bytes.value());
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->rgbaPixels(), share->finalImage.rgbaPixels());
        }
        host.reset();
    }
}

// Sharing already put a copy in the user's folder; the save after it keeps
// that copy instead of writing the same bytes again. A further save is a
// save of its own.
TEST_F(ResultScreen, ASaveAfterAShareKeepsTheSharedCopy) {
    auto& library = services::PhotoLibrary::shared();
    struct Case {
        bool video;
        const char* shareButton;
        std::optional<std::string> title;
        std::string message;
    };
    // Sharing is started from the share control or from target button 5; the photo title is a
    // present empty string.
    for (const Case& c :
         {Case{true, "share.share", std::string("Saved !"), "Video saved to gallery."},
          Case{false, "share.share", std::string(), "Photo saved to gallery."},
          Case{false, "share.target.5", std::string(), "Photo saved to gallery."}}) {
        auto folder = (c.video ? library.videosFolder() : library.picturesFolder())
                          .appendingPathComponent(services::PhotoLibrary::savedItemsFolderName);
        fs::remove_all(folder.path());
        // Re-reads the folder on every call. Directory order is unspecified, so only the
        // single-entry check compares paths.
        auto inFolder = [&] {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(folder.path()))
                found.push_back(entry.path());
            return found;
        };
        if (c.video)
            showVideo(clip("shared.mov"));
        else
            showPicture(picture(10, 10));
        lumora::testing::UiTestDriver driver(*host);
        ASSERT_TRUE(driver.tap(c.shareButton));
        ASSERT_TRUE(
            pumpAdvancingUntil([&] { return share->presentedViewController() != nullptr; }));
        auto* sheet = dynamic_cast<kits::ShareSheet*>(share->presentedViewController());
        ASSERT_NE(sheet, nullptr) << c.shareButton;
        ASSERT_TRUE(sheet->file());
        auto shared = *sheet->file();
        closePresented();

        int64_t before = count();
        ASSERT_TRUE(tapSave());
        EXPECT_EQ(count(), before + 1);
        ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        closePresented();
        // The first save after a share leaves exactly the shared file in the folder.
        EXPECT_EQ(inFolder(), (std::vector<fs::path>{fs::path(shared.path())}))
            << c.video << " " << c.shareButton;

        ASSERT_TRUE(tapSave());
        ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->message(), c.message);
        closePresented();
        EXPECT_EQ(inFolder().size(), 2u) << "a second save saves again";
        host.reset();
    }
}

// An all-zero image, alpha included, is the blank case. The save tap still counts, but nothing is
// written.
TEST_F(ResultScreen, ABlankPictureIsNeitherSavedNorSharedAndTheUserIsTold) {
    auto folder = services::PhotoLibrary::shared().picturesFolder().appendingPathComponent(
        services::PhotoLibrary::savedItemsFolderName);
    fs::remove_all(folder.path());
    std::vector<std::uint8_t> clear(16 * 12 * 4, 0);
    showPicture(gfx::Image::fromPixels(16, 12, clear));
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(count(), 1);
    ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), std::string("Nothing to save"));
    EXPECT_NE(alert()->message(), std::string("Photo saved to gallery."));
    closePresented();
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap("share.share"));
    ASSERT_TRUE(pumpAdvancingUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), std::string("Nothing to share"));
    closePresented();
    // tapTarget already advances the loop, so the alert can be checked without pumping.
    tapTarget(5);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), std::string("Nothing to share"));
    closePresented();
    foundation::RunLoop::main().advance(1);
    // Passes when the folder was never created or is empty.
    EXPECT_FALSE(fs::exists(folder.path()) && !fs::is_empty(folder.path()));
}

// With no canned answers, tags 1 to 3 each get an install message with a single "OK" action. Each
// scheme query must appear among the commands the runner was asked.
TEST_F(ResultScreen, UninstalledTargetsGetTheirInstallMessage) {
    struct Case {
        int tag;
        const char* message;
    };
    showPicture(picture(16, 12));
    for (Case c : {Case{1, "Please install Facebook to share Photo."},
                   Case{2, "Please install Instagram to share Photo."},
                   Case{3, "Please install Twitter to share Photo."}}) {
        tapTarget(c.tag);
        ASSERT_NE(alert(), nullptr) << c.tag;
        EXPECT_EQ(alert()->title(), std::string("Message !"));
        EXPECT_EQ(alert()->message(), std::string(c.message));
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, std::string("OK"));
        closePresented();
    }
    for (const char* scheme : {"fb", "instagram", "twitter"})
        EXPECT_NE(std::find(runner->asked.begin(), runner->asked.end(), schemeQuery(scheme)),
                  runner->asked.end())
            << scheme;
}

// Facebook and Twitter are answered as installed. Without a compose provider their buttons show a
// login message; with one they present a compose sheet for the matching service carrying the shown
// picture.
TEST_F(ResultScreen, InstalledSocialTargetsGetASheetWithThePictureOrTheLoginMessage) {
    runner->answers[schemeQuery("fb")] = std::string("fb-client.desktop\n");
    runner->answers[schemeQuery("twitter")] = std::string("twitter-client.desktop\n");
    showPicture(picture(16, 12));
    for (int tag : {1, 3}) {
        tapTarget(tag);
        ASSERT_NE(alert(), nullptr) << tag;
        EXPECT_EQ(alert()->title(), std::string("Message !"));
        EXPECT_EQ(alert()->message(),
                  std::string(tag == 1 ? "Login to Facebook first." : "Login to Twitter first."));
        closePresented();
    }
    kits::ComposeSheet::setProvider(
        [](kits::ComposeServiceType type) { return std::make_shared<kits::ComposeSheet>(type); });
    for (int tag : {1, 3}) {
        tapTarget(tag);
        auto* sheet = dynamic_cast<kits::ComposeSheet*>(share->presentedViewController());
        ASSERT_NE(sheet, nullptr) << tag;
        EXPECT_EQ(sheet->serviceType(), tag == 1 ? kits::ComposeServiceType::Facebook
                                                 : kits::ComposeServiceType::Twitter);
        ASSERT_EQ(sheet->images().size(), 1u);
        EXPECT_EQ(sheet->images()[0].pixelWidth(), 16);
        closePresented();
    }
}

// What the README tells desktop users about the buttons that cannot post
// here is what the buttons say, with the service's app present or not.
TEST_F(ResultScreen, TheReadmeQuotesWhatTheSocialButtonsSay) {
    std::ifstream file(LUMORA_README);
    ASSERT_TRUE(file);
    std::string readme;
    // Lines are wrapped anywhere: compare with single spaces.
    for (std::string word; file >> word;)
        readme += word + " ";
    showPicture(picture(16, 12));
    for (bool installed : {false, true}) {
        for (const char* scheme : {"fb", "twitter"}) {
            // Erasing an answer makes that scheme count as not installed again for the next round.
            if (installed)
                runner->answers[schemeQuery(scheme)] = std::string("client.desktop\n");
            else
                runner->answers.erase(schemeQuery(scheme));
        }
        for (int tag : {1, 3}) {
            tapTarget(tag);
            ASSERT_NE(alert(), nullptr) << tag;
            ASSERT_TRUE(alert()->message());
            EXPECT_NE(readme.find("\"" + *alert()->message() + "\""), std::string::npos)
                << *alert()->message();
            closePresented();
        }
    }
}

// Instagram (tag 2) writes a JPEG at quality 1.0 and WhatsApp (tag 4) one at 0.5, each to its own
// path. The bytes must equal the image's jpegData at that quality and start with the JPEG start
// marker 0xFF 0xD8.
TEST_F(ResultScreen, HandOffFilesAreJpegsAtTheirQualitiesWithTheirDocumentTypes) {
    runner->answers[schemeQuery("instagram")] = std::string("instagram.desktop\n");
    auto shown = picture(48, 32);
    showPicture(shown);
    auto& files = foundation::FileManager::defaultManager();
    struct Case {
        int tag;
        foundation::Url file;
        double quality;
        const char* documentType;
    };
    for (const Case& c :
         {Case{2, foundation::Url::fileUrl(files.temporaryDirectory().path() + "instagram.ig"), 1.0,
               "com.instagram.photo"},
          Case{
              4,
              foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/whatsAppTmp.wai"),
              0.5, "net.whatsapp.image"}}) {
        // The previous controller is kept so the test can show that each tap makes a new one.
        std::shared_ptr<kits::OpenInMenu> before = share->documentInteractionController;
        tapTarget(c.tag);
        auto bytes = files.contents(c.file);
        ASSERT_TRUE(bytes) << c.tag;
        ASSERT_GE(bytes.value().size(), 3u);
        EXPECT_EQ(bytes.value()[0], 0xFF);
        EXPECT_EQ(bytes.value()[1], 0xD8);
        EXPECT_EQ(bytes.value(), *shown.jpegData(c.quality)) << c.tag;
        auto decoded = gfx::Image::decode(bytes.value());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 48);
        ASSERT_NE(share->documentInteractionController, nullptr);
        EXPECT_NE(share->documentInteractionController, before);
        EXPECT_EQ(share->documentInteractionController->uti(), c.documentType);
        EXPECT_EQ(share->documentInteractionController->url(), c.file);
        // The desktop has no application for it: no menu.
        EXPECT_EQ(host->window().topPresentedViewController(), navigation.get());
    }
}

// A desktop entry is written under XDG_DATA_HOME/applications, and the gio answer lists it for
// image/jpeg. The single menu choice must carry the entry's Name value.
TEST_F(ResultScreen, TheOpenInMenuListsWhatTheDesktopOffers) {
    std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications/";
    fs::create_directories(applications);
    std::ofstream(applications + "viewer.desktop") << "[Desktop Entry]\nName=Picture Viewer\n";
    runner->answers[{"gio", "mime", "image/jpeg"}] =
        std::string("Registered applications:\n\tviewer.desktop\n");
    showPicture(picture(16, 12));
    tapTarget(4);
    // The menu goes over the whole window, like the platform's own sheets.
    auto* menu = dynamic_cast<kits::ActionSheet*>(host->window().topPresentedViewController());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->choices().size(), 1u);
    EXPECT_EQ(menu->choices()[0].title, "Picture Viewer");
}

// On a video screen, tags 2, 4 and 5 answer with a "Pictures only" alert that names the target and
// points to Share, and no document controller is made.
TEST_F(ResultScreen, OnAVideoScreenThePictureTargetsSayTheyTakePicturesOnly) {
    runner->answers[schemeQuery("instagram")] = std::string("instagram.desktop\n");
    showVideo(clip("targets.mov"));
    struct Case {
        int tag;
        const char* named;
    };
    for (Case c : {Case{2, "Instagram"}, Case{4, "WhatsApp"}, Case{5, "This button"}}) {
        tapTarget(c.tag);
        ASSERT_NE(alert(), nullptr) << c.tag;
        EXPECT_EQ(alert()->title(), std::string("Pictures only"));
        ASSERT_TRUE(alert()->message());
        EXPECT_NE(alert()->message()->find(c.named), std::string::npos) << *alert()->message();
        EXPECT_NE(alert()->message()->find("Share"), std::string::npos);
        EXPECT_EQ(share->documentInteractionController, nullptr) << c.tag;
        closePresented();
    }

    // Tags 0, 6 and -1 are passed straight to mediabuttonTapped with a button outside the screen;
    // none of them presents anything.
    auto other = std::make_shared<ui::Button>();
    for (int tag : {0, 6, -1}) {
        other->setTag(tag);
        share->mediabuttonTapped(other.get());
        foundation::RunLoop::main().advance(0.5);
        EXPECT_EQ(share->presentedViewController(), nullptr) << tag;
    }
}
