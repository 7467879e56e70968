/*
 * Tests the sharing sheets. SetUp points the shared desktop-sharing, pasteboard and
 * document-handler services at one RecordingRunner, whose started list records the commands they
 * launch and whose answers map scripts command output; TearDown points them back at the system
 * runner. Tests drive the share sheet's choices and cancel, the open-in menu with and without a
 * matching desktop application, and compose sheet availability through a provider.
 */
#include "KitsTestSupport.h"
#include "kits/ComposeSheet.h"
#include "kits/OpenInMenu.h"
#include "kits/ShareSheet.h"
#include "services/DesktopSharing.h"
#include "services/DocumentHandlers.h"
#include "services/Pasteboard.h"
#include "testing/RecordingRunner.h"
#include "testing/UiTestDriver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using lumora::testing::RecordingRunner;

using namespace lumora;
using kits::ActionSheet;
using kits::ComposeServiceType;
using kits::ComposeSheet;
using kits::OpenInMenu;
using kits::ShareSheet;

namespace {

// Every byte, alpha included, is 128, giving a half-transparent grey image.
gfx::Image grey(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width * height * 4), 128);
    return gfx::Image::fromPixels(width, height, rgba);
}

class SharingKits : public KitsTest {
protected:
    void SetUp() override {
        KitsTest::SetUp();
        services::DesktopSharing::shared().setProcessRunner(runner);
        services::Pasteboard::general().setProcessRunner(runner);
        services::DocumentHandlers::shared().setProcessRunner(runner);
    }
    void TearDown() override {
        // These services are shared across tests, so each is put back on the system runner before
        // the base TearDown.
        services::DesktopSharing::shared().setProcessRunner(services::ProcessRunner::system());
        services::Pasteboard::general().setProcessRunner(services::ProcessRunner::system());
        services::DocumentHandlers::shared().setProcessRunner(services::ProcessRunner::system());
        KitsTest::TearDown();
    }
    ActionSheet* sheet() const {
        return dynamic_cast<ActionSheet*>(screen->presentedViewController());
    }
    // One turn of the main run loop, enough for a non-animated present or dismiss.
    void settle() { foundation::RunLoop::main().advance(1); }

    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
};

} // namespace

TEST_F(SharingKits, TheShareSheetActsOnTheFileThroughTheDesktop) {
    auto file = foundation::Url::fileUrl("/data/outAudio.mp3");
    struct Case {
        const char* choice;
        RecordingRunner::Argv firstArguments;
    };
    // Open launches xdg-open on the path; copy starts xclip on the clipboard. After the loop the
    // pasteboard holds the path that the copy choice put there.
    for (Case c : {Case{"open", {"xdg-open", "/data/outAudio.mp3"}},
                   Case{"copy", {"xclip", "-quiet", "-selection", "clipboard", "-in"}}}) {
        runner->started.clear();
        screen->present(ShareSheet::make(file), false);
        settle();
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(sheet()->heading(), "outAudio.mp3");
        ASSERT_TRUE(tap(std::string(ShareSheet::identifier) + "." + c.choice)) << c.choice;
        settle();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        ASSERT_EQ(runner->started.size(), 1u) << c.choice;
        auto argv = runner->started.front();
        // Cuts the recorded argv to the expected length so only its leading arguments are
        // compared; a shorter argv is padded with empty strings and fails.
        argv.resize(c.firstArguments.size());
        EXPECT_EQ(argv, c.firstArguments);
    }
    EXPECT_EQ(services::Pasteboard::general().string(), "/data/outAudio.mp3");
}

TEST_F(SharingKits, TheShareSheetOffersThreeChoicesAndCancel) {
    auto made = ShareSheet::make(foundation::Url::fileUrl("/data/a.mp4"));
    ASSERT_EQ(made->choices().size(), 3u);
    EXPECT_EQ(made->choices()[0].title, "Open with Default App");
    EXPECT_EQ(made->choices()[1].title, "Show in Files");
    EXPECT_EQ(made->choices()[2].title, "Copy Location");
    screen->present(made, false);
    settle();
    ASSERT_TRUE(tap("shareSheet.cancel"));
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(runner->started.empty());
}

TEST_F(SharingKits, TheOpenInMenuListsTheDesktopsApplicationsOrShowsNothing) {
    // Writes a desktop entry named Picture Viewer under XDG_DATA_HOME/applications, where the menu
    // takes its application names from.
    std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications/";
    std::filesystem::create_directories(applications);
    std::ofstream(applications + "viewer.desktop") << "[Desktop Entry]\nName=Picture Viewer\n";
    auto file = foundation::Url::fileUrl("/data/instagram.ig");
    auto menu = OpenInMenu::interactionControllerWithURL(file);
    menu->setUTI("com.instagram.photo");

    // No answer is scripted yet, so no application is found: the call returns false and nothing is
    // presented.
    EXPECT_FALSE(menu->presentOpenInMenuFromRect({}, *screen->view(), false));
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // The menu queries the applications registered for image/jpeg for this file type; this
    // scripted reply names viewer.desktop.
    runner->answers[{"gio", "mime", "image/jpeg"}] =
        std::string("Registered applications:\n\tviewer.desktop\n");
    ASSERT_TRUE(menu->presentOpenInMenuFromRect(screen->view()->frame(), *screen->view(), false));
    settle();
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->choices().size(), 1u);
    EXPECT_EQ(sheet()->choices()[0].title, "Picture Viewer");
    // Each choice's identifier is openInMenu. plus the desktop file name; picking it launches gio
    // with the entry's full path and the file.
    ASSERT_TRUE(tap("openInMenu.viewer.desktop"));
    settle();
    EXPECT_EQ(runner->started,
              (std::vector<RecordingRunner::Argv>{
                  {"gio", "launch", applications + "viewer.desktop", "/data/instagram.ig"}}));
}

// With no provider no service type is available and the factory returns null. Once a provider is
// set, availability follows what it returns: here only the first type gets a sheet.
TEST_F(SharingKits, ComposeSheetsAreUnavailableUntilAServiceIsInstalled) {
    for (auto type : {ComposeServiceType::Facebook, ComposeServiceType::Twitter}) {
        EXPECT_FALSE(ComposeSheet::isAvailableForServiceType(type));
        EXPECT_EQ(ComposeSheet::composeViewControllerForServiceType(type), nullptr);
    }
    ComposeSheet::setProvider([](ComposeServiceType type) {
        return type == ComposeServiceType::Facebook ? std::make_shared<ComposeSheet>(type)
                                                    : nullptr;
    });
    EXPECT_TRUE(ComposeSheet::isAvailableForServiceType(ComposeServiceType::Facebook));
    EXPECT_FALSE(ComposeSheet::isAvailableForServiceType(ComposeServiceType::Twitter));
    auto sheet = ComposeSheet::composeViewControllerForServiceType(ComposeServiceType::Facebook);
    // An empty image is rejected and a 2×2 one accepted, leaving one stored image.
    EXPECT_FALSE(sheet->addImage(gfx::Image()));
    EXPECT_TRUE(sheet->addImage(grey(2, 2)));
    EXPECT_EQ(sheet->images().size(), 1u);
    // The provider is shared, so clearing it keeps later tests from seeing this one.
    ComposeSheet::setProvider({});
}
