/*
 * Tests the settings page reached by opening the application's settings URL: the handler set in
 * SetUp presents a SettingsPage for a PhotoLibrary whose state lives in a settings file in the
 * sandbox. The tests read the status label, tap allow and deny, check the library's status after
 * each tap, confirm a fresh library reads the kept answer, and close the page with Done.
 */
#include "kits/SettingsPage.h"

#include "KitsTestSupport.h"
#include "foundation/UserDefaults.h"
#include "services/Application.h"
#include "testing/TestSandbox.h"
#include "ui/Label.h"

using namespace lumora;
using services::AuthorizationStatus;

class SettingsPageTest : public KitsTest {
protected:
    void SetUp() override {
        KitsTest::SetUp();
        settings = std::make_unique<foundation::UserDefaults>(
            foundation::Url::fileUrl(folder + "/platform.json"));
        services::PhotoLibrary::Configuration configuration;
        configuration.settings = settings.get();
        configuration.picturesFolder = foundation::Url::fileUrl(folder + "/Pictures/");
        configuration.videosFolder = foundation::Url::fileUrl(folder + "/Videos/");
        library = std::make_unique<services::PhotoLibrary>(configuration);
        // Captures this and dereferences library only when the page is requested, after SetUp has
        // built it.
        application.setSettingsPageHandler([this] { kits::SettingsPage::present(*library); });
    }

    std::string shownStatus() {
        auto* label = dynamic_cast<ui::Label*>(
            host->window().viewWithAccessibilityIdentifier("settings.status"));
        return label ? label->text() : "";
    }

    lumora::testing::TestSandbox sandbox;
    std::string folder = sandbox.path();
    std::unique_ptr<foundation::UserDefaults> settings;
    std::unique_ptr<services::PhotoLibrary> library;
    services::Application application;
};

TEST_F(SettingsPageTest, TheSettingsAddressShowsThePageWithTheCurrentState) {
    ASSERT_TRUE(application.openURL(services::Application::openSettingsURLString));
    foundation::RunLoop::main().advance(1);
    ASSERT_NE(dynamic_cast<kits::SettingsPage*>(screen->presentedViewController()), nullptr);
    // No authorization has been written to the new settings file, so the state is undecided.
    EXPECT_EQ(shownStatus(), "Photos: Not decided yet");
    EXPECT_EQ(application.settingsPageRequests(), 1);
}

TEST_F(SettingsPageTest, AChoiceIsKeptByTheLibraryAndDoneClosesThePage) {
    struct Case {
        const char* row;
        AuthorizationStatus status;
        const char* shown;
    } cases[] = {{"settings.allow", AuthorizationStatus::Authorized, "Photos: Allowed"},
                 {"settings.deny", AuthorizationStatus::Denied, "Photos: Not allowed"},
                 {"settings.allow", AuthorizationStatus::Authorized, "Photos: Allowed"}};
    ASSERT_TRUE(application.openURL(services::Application::openSettingsURLString));
    foundation::RunLoop::main().advance(1);
    for (const auto& step : cases) {
        ASSERT_TRUE(tap(step.row)) << step.row;
        // Runs pending work so the tap's change reaches both the library and the label before they
        // are checked.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(library->authorizationStatus(), step.status) << step.row;
        EXPECT_EQ(shownStatus(), step.shown);
    }
    // Kept in the platform settings: a fresh library reads the same answer.
    services::PhotoLibrary::Configuration again;
    again.settings = settings.get();
    // A library with only the shared settings and no folders reads Authorized, so the choice lives
    // in the settings file and not in the first library.
    EXPECT_EQ(services::PhotoLibrary(again).authorizationStatus(), AuthorizationStatus::Authorized);

    ASSERT_TRUE(tap("settings.done"));
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // After Done the status label must be gone from the window, not just hidden behind it.
    EXPECT_EQ(host->window().viewWithAccessibilityIdentifier("settings.status"), nullptr);
}
