/*
 * Tests the app-open counter kept in user defaults under one key. checkAppOpenedCountForReview
 * reads the count and either logs it or asks StoreReview for a review, and incrementAppOpenedCount
 * adds one to it. The shared fixture connects a foreground-active window scene to the Application
 * singleton. It also gives StoreReview a time source that moves forward by the minimum interval on
 * every call. TearDown disconnects the scene, clears the time source and removes the key, so each
 * test starts with no stored count. The last test checks which connected scene a review request
 * goes to.
 */
#include "app/UsageCounter.h"

#include "foundation/LogCapture.h"
#include "foundation/UserDefaults.h"
#include "services/Application.h"
#include "services/StoreReview.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using namespace lumora;
using foundation::LogCapture;
using foundation::UserDefaults;
using foundation::ValueKind;
using services::ActivationState;
using services::Application;
using services::Scene;
using services::StoreReview;

namespace {

constexpr const char* key = "APP_OPENED_COUNT";

// Gives the app a foreground-active window scene, and lets the review sheet
// show every time so each request can be counted.
struct UsageCounterFixture : ::testing::Test {
    // The true argument gives this scene a window; the later test builds its windowless scene with
    // false.
    std::shared_ptr<Scene> scene = std::make_shared<Scene>(true);
    double now = 0;

    void SetUp() override {
        Application::shared().connectScene(scene);
        Application::shared().setActivationState(*scene, ActivationState::ForegroundActive);
        // Each call moves `now` forward by StoreReview::minimumInterval before returning it, so
        // any two requests are always at least that far apart.
        StoreReview::shared().setTimeSource([this] {
            now += StoreReview::minimumInterval;
            return now;
        });
    }
    void TearDown() override {
        Application::shared().disconnectScene(scene);
        // Both StoreReview and UserDefaults are process-wide singletons, so the time source and
        // the key are reset here to keep one test from seeing another's state.
        StoreReview::shared().setTimeSource(nullptr);
        UserDefaults::standard().removeObject(key);
    }

    // The count is cumulative and never reset, so every test takes a `before` value and compares
    // the difference.
    int reviewRequests() { return StoreReview::shared().requestsReceived(); }
};

using UsageCounterCheck = UsageCounterFixture;

// A review is asked for at 2 and at multiples of five, with 0 and -5 counting as multiples; every
// other count logs one line. For example -3 is neither 2 nor a multiple of five, so it logs "App
// run count is : -3".
TEST_F(UsageCounterCheck, AsksForAReviewAtTwoAndMultiplesOfFiveAndLogsTheRest) {
    struct Case {
        std::optional<int64_t> stored;
        bool review;
        std::string log;
    } cases[] = {
        {1, false, "App run count is : 1\n"},
        {2, true, ""},
        {3, false, "App run count is : 3\n"},
        {4, false, "App run count is : 4\n"},
        {5, true, ""},
        {6, false, "App run count is : 6\n"},
        {10, true, ""},
        {15, true, ""},
        {0, true, ""},
        {-5, true, ""},
        {-3, false, "App run count is : -3\n"},
        {11, false, "App run count is : 11\n"},
    };
    for (const auto& c : cases) {
        UserDefaults::standard().setInteger(key, *c.stored);
        int before = reviewRequests();
        // The capture starts after the count is stored and just before the check, so its text
        // holds only the check's own output.
        LogCapture capture;
        checkAppOpenedCountForReview();
        EXPECT_EQ(capture.text(), c.log) << *c.stored;
        // Streaming the stored count into the failure message shows which row failed.
        EXPECT_EQ(reviewRequests() - before, c.review ? 1 : 0) << *c.stored;
        // The check never changes a stored count.
        EXPECT_EQ(UserDefaults::standard().integerForKey(key), *c.stored);
    }
}

// A missing key and a string value are handled the same way: the check writes integer 1, logs
// nothing and asks for no review, and the string is replaced by an Integer value.
TEST_F(UsageCounterCheck, StoresOneWhenTheCountIsAbsentOrNotAnInteger) {
    for (bool asString : {false, true}) {
        if (asString)
            UserDefaults::standard().setString(key, "five");
        else
            UserDefaults::standard().removeObject(key);
        int before = reviewRequests();
        LogCapture capture;
        checkAppOpenedCountForReview();
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(reviewRequests(), before);
        EXPECT_EQ(UserDefaults::standard().valueKind(key), ValueKind::Integer);
        EXPECT_EQ(UserDefaults::standard().integerForKey(key), 1);
    }
}

// The check only reads the count, so with no increment between them both calls log the same value
// 1.
TEST_F(UsageCounterCheck, TwoChecksWithoutATapSeeTheSameCount) {
    UserDefaults::standard().setInteger(key, 1);
    LogCapture capture;
    checkAppOpenedCountForReview();
    checkAppOpenedCountForReview();
    EXPECT_EQ(capture.text(), "App run count is : 1\nApp run count is : 1\n");
}

using UsageCounterIncrement = UsageCounterFixture;

// Trace: absent gives 1, then 2; a stored 41 gives 42; a string value is treated like an absent
// one and becomes 1.
TEST_F(UsageCounterIncrement, AddsOneOrStartsAtOne) {
    auto& defaults = UserDefaults::standard();
    defaults.removeObject(key);
    incrementAppOpenedCount();
    EXPECT_EQ(defaults.integerForKey(key), 1);
    incrementAppOpenedCount();
    EXPECT_EQ(defaults.integerForKey(key), 2);
    defaults.setInteger(key, 41);
    incrementAppOpenedCount();
    EXPECT_EQ(defaults.integerForKey(key), 42);
    defaults.setString(key, "a string");
    incrementAppOpenedCount();
    EXPECT_EQ(defaults.valueKind(key), ValueKind::Integer);
    EXPECT_EQ(defaults.integerForKey(key), 1);
}

// This mimics two launches. The first increment stores 1 and the check logs it. The second
// increment stores 2, and at that count the check asks for exactly one review.
TEST_F(UsageCounterIncrement, ATypicalRunLogsOneThenAsksAtTwo) {
    UserDefaults::standard().removeObject(key);
    int before = reviewRequests();
    incrementAppOpenedCount();
    LogCapture capture;
    checkAppOpenedCountForReview();
    EXPECT_EQ(capture.text(), "App run count is : 1\n");
    incrementAppOpenedCount();
    checkAppOpenedCountForReview();
    EXPECT_EQ(reviewRequests() - before, 1);
}

using StoreReviewRequest = UsageCounterFixture;

// Scene order is the fixture's window scene, then `background`, then `noWindow`. The first request
// reaches the fixture's scene and is counted once.
TEST_F(StoreReviewRequest, GoesToTheFirstForegroundActiveSceneOnlyWhenItHasAWindow) {
    auto& app = Application::shared();
    auto background = std::make_shared<Scene>(true);
    auto noWindow = std::make_shared<Scene>(false);
    // Scenes in connection order: the fixture's active window scene first.
    app.connectScene(background);
    app.connectScene(noWindow);
    app.setActivationState(*background, ActivationState::Background);

    int before = reviewRequests();
    requestStoreReview();
    EXPECT_EQ(reviewRequests() - before, 1);

    // The first active scene has no window: nothing, even though another
    // active scene would have one.
    app.setActivationState(*scene, ActivationState::ForegroundInactive);
    app.setActivationState(*noWindow, ActivationState::ForegroundActive);
    // Disconnecting and reconnecting moves the fixture's scene behind `noWindow` in connection
    // order, so `noWindow` becomes the first foreground-active scene.
    app.disconnectScene(scene);
    app.connectScene(scene);
    app.setActivationState(*scene, ActivationState::ForegroundActive);
    before = reviewRequests();
    LogCapture capture;
    requestStoreReview();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(reviewRequests(), before);

    // No active scene at all: nothing.
    app.setActivationState(*noWindow, ActivationState::Background);
    app.setActivationState(*scene, ActivationState::Background);
    // With every scene now in the background, no scene is foreground-active, and the request count
    // stays at `before`.
    requestStoreReview();
    EXPECT_EQ(reviewRequests(), before);

    // TearDown only disconnects the fixture's own scene, so the two extra scenes are removed here.
    app.disconnectScene(background);
    app.disconnectScene(noWindow);
}

} // namespace
