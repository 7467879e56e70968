/*
 * Checks StoreReview's limit on how often it shows the review sheet. The test injects a clock in
 * seconds and a presenter that records scenes, and the last-shown time is kept in UserDefaults so
 * it outlives one instance.
 */
#include "services/StoreReview.h"

#include "services/PlatformSettings.h"
#include "testing/TestFiles.h"

using lumora::testing::freshFolder;

using namespace lumora::services;
using lumora::foundation::Url;
using lumora::foundation::UserDefaults;

namespace {

constexpr double day = 24 * 60 * 60;

TEST(StoreReviewTest, ShowsTheSheetAtMostOnceInThirtyDays) {
    UserDefaults settings(Url::fileUrl(freshFolder() + "/platform.json"));
    StoreReview review(&settings);
    double now = 1'700'000'000;
    review.setTimeSource([&] { return now; });
    std::vector<Scene*> shownIn;
    review.setPresenter([&](Scene& scene) { shownIn.push_back(&scene); });
    Scene scene(true);

    struct Step {
        double daysLater;
        bool shown;
    } steps[] = {{0, true}, {0, false}, {29.9, false}, {30, true}, {45, false}, {60, true}};
    double start = now;
    int expectedShown = 0;
    for (const auto& step : steps) {
        now = start + step.daysLater * day;
        review.requestReview(scene);
        expectedShown += step.shown;
        EXPECT_EQ(review.sheetsShown(), expectedShown) << step.daysLater;
    }
    EXPECT_EQ(review.requestsReceived(), 6);
    ASSERT_EQ(shownIn.size(), 3u);
    EXPECT_EQ(shownIn[0], &scene);

    // The time is kept: a new instance waits as well.
    StoreReview later(&settings);
    // now is at 60 days, the last showing, so one day later is still too soon.
    later.setTimeSource([&] { return now + day; });
    later.requestReview(scene);
    EXPECT_EQ(later.sheetsShown(), 0);
}

TEST(StoreReviewTest, IgnoresScenesWithoutAWindowAndTimesFromTheFuture) {
    UserDefaults settings(Url::fileUrl(freshFolder() + "/platform.json"));
    StoreReview review(&settings);
    review.setTimeSource([] { return 1000.0; });
    Scene noWindow(false);
    review.requestReview(noWindow);
    // A scene without a window is not even counted as a request.
    EXPECT_EQ(review.requestsReceived(), 0);
    // A clock set back must not silence the sheet for good.
    settings.setString(PlatformSettings::storeReviewLastShownKey, "99999999999");
    Scene scene(true);
    review.requestReview(scene);
    EXPECT_EQ(review.sheetsShown(), 1);
}

} // namespace
