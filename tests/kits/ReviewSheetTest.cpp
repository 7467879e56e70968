/*
 * Tests the review sheet through StoreReview, whose clock is the fixture's now field and whose
 * presenter shows a ReviewSheet. sheetShown() checks what the screen presents. One test checks
 * that every choice closes the sheet; the other checks that a second request 29 days later is
 * counted but shows no sheet.
 */
#include "kits/ReviewSheet.h"

#include "KitsTestSupport.h"
#include "foundation/UserDefaults.h"
#include "services/Scene.h"
#include "services/StoreReview.h"
#include "testing/TestSandbox.h"

using namespace lumora;

class ReviewSheetTest : public KitsTest {
protected:
    void SetUp() override {
        KitsTest::SetUp();
        settings = std::make_unique<foundation::UserDefaults>(
            foundation::Url::fileUrl(folder + "/platform.json"));
        review = std::make_unique<services::StoreReview>(settings.get());
        // Returns the fixture's now, so a test moves time by changing that field.
        review->setTimeSource([this] { return now; });
        review->setPresenter([](services::Scene&) { kits::ReviewSheet::present(); });
    }

    bool sheetShown() const {
        return dynamic_cast<kits::ReviewSheet*>(screen->presentedViewController()) != nullptr;
    }

    lumora::testing::TestSandbox sandbox;
    // sandbox is declared first, so it exists before its path is read here.
    std::string folder = sandbox.path();
    std::unique_ptr<foundation::UserDefaults> settings;
    std::unique_ptr<services::StoreReview> review;
    double now = 1'700'000'000;
    services::Scene scene{true};
};

TEST_F(ReviewSheetTest, AnyChoiceClosesTheSheet) {
    for (const char* choice : {"review.star1", "review.star5", "review.notNow"}) {
        kits::ReviewSheet::present();
        foundation::RunLoop::main().advance(1);
        ASSERT_TRUE(sheetShown()) << choice;
        ASSERT_TRUE(tap(choice)) << choice;
        foundation::RunLoop::main().advance(1);
        EXPECT_FALSE(sheetShown()) << choice;
    }
}

TEST_F(ReviewSheetTest, ARequestShowsItOnceAndNotAgainWithinThirtyDays) {
    review->requestReview(scene);
    foundation::RunLoop::main().advance(1);
    ASSERT_TRUE(sheetShown());
    ASSERT_TRUE(tap("review.star4"));
    foundation::RunLoop::main().advance(1);
    EXPECT_FALSE(sheetShown());

    // 29 × 86400 = 2,505,600 s is still within thirty days, so the request is counted (2 received)
    // but no second sheet appears (1 shown).
    now += 29 * 24 * 60 * 60;
    review->requestReview(scene);
    foundation::RunLoop::main().advance(1);
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(review->requestsReceived(), 2);
    EXPECT_EQ(review->sheetsShown(), 1);
}
