/*
 * Tests the application and scene delegates through the shared Application: the launch
 * configuration and orientation, how connecting a scene copies the "Once" default into isFirst and
 * hands over its window, and how the tracking answer is requested and logged. SceneFixture
 * installs a new pair of delegates for each test. Its TearDown disconnects every scene, clears
 * "Once" and the stored tracking answer and brings back the real clock, so no state carries from
 * one test into the next.
 */
#include "app/AppDelegate.h"
#include "app/HelperClass.h"
#include "app/SceneDelegate.h"
#include "app/VideoHelper.h"
#include "foundation/Clock.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "services/AdvertisingIdentifier.h"
#include "services/Application.h"
#include "services/PlatformSettings.h"
#include "testing/TestSandbox.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace lumora;
using foundation::Clock;
using foundation::LogCapture;
using foundation::RunLoop;
using foundation::UserDefaults;
using services::ActivationState;
using services::Application;
using services::PlatformSettings;
using services::Scene;
using services::TrackingStatus;

namespace {

TEST(AppDelegateTest, LaunchesConnectsWithTheDefaultConfigurationAndStaysPortrait) {
    AppDelegate delegate;
    EXPECT_EQ(delegate.window, nullptr);
    EXPECT_TRUE(delegate.didFinishLaunching());
    // Both scene roles get the same configuration name and keep the role they asked with.
    for (const char* role : {"windowApplication", "externalDisplay"}) {
        auto configuration = delegate.configurationForConnecting({role});
        EXPECT_EQ(configuration.name, "Default Configuration");
        EXPECT_EQ(configuration.role, role);
    }
    EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr),
              services::InterfaceOrientationMaskPortrait);
}

TEST(AppDelegateTest, LeftoversStartEmpty) {
    // A fresh HelperClass has no video URL, a VideoHelper can be built with nothing set up, and
    // isRate reads false.
    EXPECT_FALSE(HelperClass().mutableVideoURL);
    [[maybe_unused]] VideoHelper helper;
    // "isRate" is absent in a fresh home.
    EXPECT_FALSE(isRate());
}

struct SceneFixture : ::testing::Test {
    std::shared_ptr<AppDelegate> appDelegate = std::make_shared<AppDelegate>();
    std::shared_ptr<SceneDelegate> sceneDelegate = std::make_shared<SceneDelegate>();

    void SetUp() override { Application::shared().setDelegate(appDelegate); }
    void TearDown() override {
        for (const auto& scene : Application::shared().connectedScenes())
            Application::shared().disconnectScene(scene);
        Application::shared().setDelegate(nullptr);
        // "Once" and the tracking answer live in shared stores that outlast the fixture, so they
        // are cleared here.
        UserDefaults::standard().removeObject("Once");
        PlatformSettings::shared().removeObject(PlatformSettings::trackingAuthorizationKey);
        Clock::useReal();
    }

    std::shared_ptr<Scene> connect(bool isWindowScene) {
        auto scene = std::make_shared<Scene>(isWindowScene);
        scene->setDelegate(sceneDelegate);
        Application::shared().connectScene(scene);
        return scene;
    }
};

using SceneConnection = SceneFixture;

TEST_F(SceneConnection, CopiesOnceIntoIsFirst) {
    struct Case {
        std::optional<bool> once;
        bool isFirst;
    } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        if (c.once)
            UserDefaults::standard().setBool("Once", *c.once);
        else
            UserDefaults::standard().removeObject("Once");
        // isFirst starts as the opposite of the expected value, so a connection that never writes
        // it fails the check.
        sceneDelegate->isFirst = !c.isFirst;
        connect(true);
        EXPECT_EQ(sceneDelegate->isFirst, c.isFirst);
    }
}

TEST_F(SceneConnection, AnotherKindOfSceneStopsAtOnce) {
    // "Once" is true, yet isFirst stays false and no window is handed over, so a scene that is not
    // a window scene stops before either step.
    UserDefaults::standard().setBool("Once", true);
    connect(false);
    EXPECT_FALSE(sceneDelegate->isFirst);
    EXPECT_EQ(appDelegate->window, nullptr);
}

TEST_F(SceneConnection, HandsItsWindowToTheApplicationDelegate) {
    auto window = std::make_shared<ui::Window>();
    sceneDelegate->window = window;
    connect(true);
    EXPECT_EQ(appDelegate->window, window);
    // Without a window of its own the application delegate's becomes none.
    sceneDelegate->window = nullptr;
    // This second connection copies true into isFirst and hands over a null window, replacing the
    // one set before.
    UserDefaults::standard().setBool("Once", true);
    connect(true);
    EXPECT_EQ(appDelegate->window, nullptr);
    EXPECT_TRUE(sceneDelegate->isFirst);
}

using SceneActivation = SceneFixture;

// An out-of-range status such as 42 logs "Unknown". Only Authorized logs a second line, the
// advertising identifier.
TEST_F(SceneActivation, LogsTheTrackingAnswerByStatus) {
    struct Case {
        TrackingStatus status;
        std::vector<std::string> lines;
    } cases[] = {
        {TrackingStatus::NotDetermined, {"Not Determined"}},
        {TrackingStatus::Restricted, {"Restricted"}},
        {TrackingStatus::Denied, {"Denied"}},
        {static_cast<TrackingStatus>(42), {"Unknown"}},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        SceneDelegate::logTrackingStatus(c.status);
        // Each expected line ends with a newline, matching how the capture joins logged lines.
        std::string expected;
        for (const auto& line : c.lines)
            expected += line + "\n";
        EXPECT_EQ(capture.text(), expected);
    }
    LogCapture capture;
    SceneDelegate::logTrackingStatus(TrackingStatus::Authorized);
    EXPECT_EQ(capture.text(),
              "Authorized\n" +
                  services::AdvertisingIdentifier::shared().advertisingIdentifier().string() +
                  "\n");
}

TEST_F(SceneActivation, RequestsTrackingThroughThePlatformAndLogsItsAnswer) {
    struct Case {
        const char* stored;
        std::vector<std::string> lines;
    } cases[] = {
        {"restricted", {"Restricted"}},
        {"denied", {"Denied"}},
        {"authorized",
         {"Authorized",
          services::AdvertisingIdentifier::shared().advertisingIdentifier().string()}},
    };
    for (const auto& c : cases) {
        // The stored platform setting is the answer the platform gives to the request.
        // waitForLines lets the answer be logged asynchronously.
        PlatformSettings::shared().setString(PlatformSettings::trackingAuthorizationKey, c.stored);
        LogCapture capture;
        SceneDelegate::requestTrackingPermission();
        EXPECT_EQ(capture.waitForLines(c.lines.size()), c.lines) << c.stored;
    }
}

TEST_F(SceneActivation, EachActivationRequestsOnceAfterAFifthOfASecond) {
    PlatformSettings::shared().setString(PlatformSettings::trackingAuthorizationKey, "denied");
    Clock::useManual();
    auto scene = connect(true);
    LogCapture capture;
    // Active, inactive, active: two activations, so two requests are expected.
    Application::shared().setActivationState(*scene, ActivationState::ForegroundActive);
    Application::shared().setActivationState(*scene, ActivationState::ForegroundInactive);
    Application::shared().setActivationState(*scene, ActivationState::ForegroundActive);
    // runUntilIdle runs the work queued by the state changes before the manual clock moves.
    RunLoop::main().runUntilIdle();
    // At 0.19 s nothing is logged; the extra 0.01 s reaches 0.2 s, and both requests answer
    // "Denied".
    RunLoop::main().advance(0.19);
    EXPECT_TRUE(capture.lines().empty());
    RunLoop::main().advance(0.01);
    EXPECT_EQ(capture.waitForLines(2), (std::vector<std::string>{"Denied", "Denied"}));
}

} // namespace
