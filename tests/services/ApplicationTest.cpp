/*
 * Checks Application against a RecordingRunner, which records each desktop command as an argv
 * instead of running it. The URL tests cover opening through xdg-open, refusing text that is no
 * URL or starts with a dash, handling the settings address in process, and asking xdg-mime whether
 * a scheme has a handler. The scene tests connect, move and disconnect scenes, and compare the
 * ordered callbacks that a recording scene delegate receives.
 */
#include "services/Application.h"

#include "foundation/LogCapture.h"
#include "testing/RecordingRunner.h"

#include <gtest/gtest.h>

using lumora::testing::RecordingRunner;

using namespace lumora::services;
using lumora::foundation::LogCapture;
using lumora::foundation::Url;

namespace {

// runner must be declared before application, because application's initialiser reads it. Each
// test gets fresh ones, so started and asked hold only that test's commands.
struct ApplicationFixture : testing::Test {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    Application application{runner};
};

using ApplicationUrls = ApplicationFixture;

// The URL text reaches xdg-open unchanged, as the only argument after the program name. The
// semicolon and escaped space in the query stay inside that one argv entry and are neither split
// nor unescaped. The string overload behaves like the Url overload.
TEST_F(ApplicationUrls, OpensAUrlWithXdgOpenAndTheUrlAsItsOnlyArgument) {
    EXPECT_TRUE(application.openURL(*Url::parse("https://lumora.app/apps?x=1;rm%20-rf")));
    EXPECT_TRUE(application.openURL(std::string("mailto:someone@example.com")));
    ASSERT_EQ(runner->started.size(), 2u);
    EXPECT_EQ(runner->started[0],
              (RecordingRunner::Argv{"xdg-open", "https://lumora.app/apps?x=1;rm%20-rf"}));
    EXPECT_EQ(runner->started[1],
              (RecordingRunner::Argv{"xdg-open", "mailto:someone@example.com"}));
}

// Text that starts with a dash is refused, as are plain words, empty text and an empty Url. Each
// refusal is logged, and no command is started for any of them.
TEST_F(ApplicationUrls, RefusesTextThatIsNoUrlOrLooksLikeAnOption) {
    LogCapture capture;
    for (const char* text : {"-x", "--help", "", "no url here", "-https://x.y", "://x"})
        EXPECT_FALSE(application.openURL(std::string(text))) << text;
    EXPECT_FALSE(application.openURL(Url()));
    std::string log = capture.text();
    EXPECT_TRUE(runner->started.empty());
    EXPECT_NE(log.find("Not opening \"-x\": it is not a URL"), std::string::npos);
}

// When the runner reports that xdg-open could not start, openURL returns false and logs exactly
// one line naming the URL.
TEST_F(ApplicationUrls, ReportsADesktopThatCannotOpen) {
    runner->startSucceeds = false;
    LogCapture capture;
    EXPECT_FALSE(application.openURL(*Url::parse("https://lumora.app/apps")));
    EXPECT_EQ(capture.text(), "Could not open https://lumora.app/apps\n");
}

// The settings address never reaches the desktop. Each open counts a request, and the handler runs
// only for opens after it is set: the first open gives a count of 1 with shown still 0, and the
// second gives shown 1 and a count of 2.
TEST_F(ApplicationUrls, ShowsItsOwnSettingsPageForTheSettingsAddress) {
    EXPECT_TRUE(application.openURL(std::string(Application::openSettingsURLString)));
    EXPECT_EQ(application.settingsPageRequests(), 1);
    int shown = 0;
    application.setSettingsPageHandler([&] { ++shown; });
    EXPECT_TRUE(application.openURL(*Url::parse(Application::openSettingsURLString)));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(application.settingsPageRequests(), 2);
    EXPECT_TRUE(runner->started.empty());
}

// Web, file and settings URLs are openable without asking. Any other scheme costs one xdg-mime
// query for its x-scheme-handler type and is openable only if the answer holds more than a
// newline. So three of the seven cases query, and the last query is for the scheme with no
// recorded answer.
TEST_F(ApplicationUrls, CanOpenAsksTheDesktopOnlyForOtherSchemes) {
    using Argv = RecordingRunner::Argv;
    runner->answers[Argv{"xdg-mime", "query", "default", "x-scheme-handler/fb"}] = "fb.desktop\n";
    runner->answers[Argv{"xdg-mime", "query", "default", "x-scheme-handler/twitter"}] = "\n";
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"file:///tmp/a.mp4", true}, {"http://x.y/", true}, {"https://x.y/", true},
        {"lumora-settings:", true},  {"fb://", true},       {"twitter://", false},
        {"instagram://app", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(application.canOpenURL(*Url::parse(c.url)), c.openable) << c.url;
    EXPECT_EQ(runner->asked.size(), 3u);
    EXPECT_EQ(runner->asked[2],
              (Argv{"xdg-mime", "query", "default", "x-scheme-handler/instagram"}));
    EXPECT_FALSE(application.canOpenURL(Url()));
}

// Records the delegate calls in order.
struct RecordingSceneDelegate : WindowSceneDelegate {
    // Each callback appends one word, and connect also appends the session role, so a test can
    // compare the whole ordered list at once.
    std::vector<std::string> calls;
    void willConnect(Scene&, const SceneSession& session) override {
        calls.push_back("connect " + session.role);
    }
    void sceneDidDisconnect(Scene&) override { calls.push_back("disconnect"); }
    void sceneDidBecomeActive(Scene&) override { calls.push_back("active"); }
    void sceneWillResignActive(Scene&) override { calls.push_back("resign"); }
    void sceneWillEnterForeground(Scene&) override { calls.push_back("foreground"); }
    void sceneDidEnterBackground(Scene&) override { calls.push_back("background"); }
};

using ApplicationScenes = ApplicationFixture;

// Connecting the same scene twice keeps a single entry, in first-connect order. The configuration
// name comes from the application delegate, and the scene's own delegate hears connect once.
// Connecting alone leaves a scene Unattached.
TEST_F(ApplicationScenes, ConnectsScenesInOrderWithTheDelegatesConfiguration) {
    struct Delegate : ApplicationDelegate {
        SceneConfiguration configurationForConnecting(const SceneSession& session) override {
            return {"Chosen", session.role};
        }
    };
    application.setDelegate(std::make_shared<Delegate>());
    auto first = std::make_shared<Scene>(true);
    auto second = std::make_shared<Scene>(false, SceneSession{"other"});
    auto delegate = std::make_shared<RecordingSceneDelegate>();
    second->setDelegate(delegate);
    application.connectScene(first);
    application.connectScene(second);
    application.connectScene(first);
    EXPECT_EQ(application.connectedScenes(), (std::vector<std::shared_ptr<Scene>>{first, second}));
    EXPECT_EQ(second->configuration().name, "Chosen");
    EXPECT_EQ(second->configuration().role, "other");
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"connect other"});
    EXPECT_EQ(first->activationState(), ActivationState::Unattached);
}

// Each step expects the callbacks for moving from the previous state. A repeat of the current
// state calls nothing, leaving active calls resign before background, and coming back calls
// foreground before active. Disconnecting an active scene first steps it down through resign and
// background, then leaves it Unattached and removes it from the list.
TEST_F(ApplicationScenes, TellsTheSceneDelegateEachStepBetweenStates) {
    auto scene = std::make_shared<Scene>();
    auto delegate = std::make_shared<RecordingSceneDelegate>();
    scene->setDelegate(delegate);
    application.connectScene(scene);
    struct Step {
        ActivationState to;
        std::vector<std::string> calls;
    } steps[] = {
        {ActivationState::ForegroundActive, {"foreground", "active"}},
        {ActivationState::ForegroundActive, {}},
        {ActivationState::ForegroundInactive, {"resign"}},
        {ActivationState::ForegroundActive, {"active"}},
        {ActivationState::Background, {"resign", "background"}},
        {ActivationState::ForegroundInactive, {"foreground"}},
        {ActivationState::Background, {"background"}},
    };
    for (const auto& step : steps) {
        delegate->calls.clear();
        application.setActivationState(*scene, step.to);
        EXPECT_EQ(delegate->calls, step.calls);
        EXPECT_EQ(scene->activationState(), step.to);
    }
    delegate->calls.clear();
    application.setActivationState(*scene, ActivationState::ForegroundActive);
    application.disconnectScene(scene);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"foreground", "active", "resign",
                                                         "background", "disconnect"}));
    EXPECT_EQ(scene->activationState(), ActivationState::Unattached);
    EXPECT_TRUE(application.connectedScenes().empty());
}

// A default delegate finishes launching, names its configuration Default Configuration while
// keeping the session role, and allows portrait when given a null window.
TEST(ApplicationDelegateDefaults, ConnectWithTheDefaultConfigurationInPortrait) {
    ApplicationDelegate delegate;
    EXPECT_TRUE(delegate.didFinishLaunching());
    auto configuration = delegate.configurationForConnecting(SceneSession{"windowApplication"});
    EXPECT_EQ(configuration.name, "Default Configuration");
    EXPECT_EQ(configuration.role, "windowApplication");
    EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr), InterfaceOrientationMaskPortrait);
}

} // namespace
