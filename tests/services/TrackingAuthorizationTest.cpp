/*
 * Tests three things. TrackingAuthorization asks a prompter once, stores the answer under a
 * settings key and reports it through a callback. AdvertisingIdentifier creates a UUID on first
 * read and stores it. The store page address setting has a default. Each test uses its own
 * platform.json in a fresh folder.
 */
#include "services/TrackingAuthorization.h"

#include "foundation/DispatchQueue.h"
#include "foundation/LogCapture.h"
#include "services/AdvertisingIdentifier.h"
#include "services/AutomaticPrompter.h"
#include "services/PlatformSettings.h"
#include "testing/TestFiles.h"

using lumora::testing::await;
using lumora::testing::freshFolder;

using namespace lumora::services;
using lumora::foundation::DispatchQueue;
using lumora::foundation::LogCapture;
using lumora::foundation::Url;
using lumora::foundation::UserDefaults;
using lumora::foundation::Uuid;

namespace {

struct TrackingFixture : testing::Test {
    std::string root = freshFolder();
    UserDefaults settings{Url::fileUrl(root + "/platform.json")};

    // Turns the callback into a value, together with whether it ran on the main thread; await
    // fails the test instead of hanging if no answer comes.
    std::pair<TrackingStatus, bool> request(TrackingAuthorization& tracking) {
        std::promise<std::pair<TrackingStatus, bool>> promise;
        auto future = promise.get_future();
        tracking.requestTrackingAuthorization([&](TrackingStatus status) {
            promise.set_value({status, DispatchQueue::isMainThread()});
        });
        return await(future);
    }
};

using TrackingAuthorizationTest = TrackingFixture;

TEST_F(TrackingAuthorizationTest, AsksOnceRemembersTheAnswerAndAnswersOffTheMainQueue) {
    // Button 1 is expected to give authorized and button 0 denied, each with its stored string.
    struct Case {
        size_t button;
        TrackingStatus status;
        const char* stored;
    } cases[] = {
        {1, TrackingStatus::Authorized, "authorized"},
        {0, TrackingStatus::Denied, "denied"},
    };
    for (const auto& c : cases) {
        // The settings persist across loop rounds, so the stored answer is removed to start each
        // case undecided.
        settings.removeObject(PlatformSettings::trackingAuthorizationKey);
        auto prompter = std::make_shared<AutomaticPrompter>(c.button);
        TrackingAuthorization tracking(&settings, prompter);
        EXPECT_EQ(tracking.trackingAuthorizationStatus(), TrackingStatus::NotDetermined);
        auto [first, firstOnMain] = request(tracking);
        EXPECT_EQ(first, c.status);
        // The answer arrives off the main thread.
        EXPECT_FALSE(firstOnMain);
        EXPECT_EQ(settings.stringForKey(PlatformSettings::trackingAuthorizationKey), c.stored);
        auto [second, secondOnMain] = request(tracking);
        EXPECT_EQ(second, c.status);
        EXPECT_FALSE(secondOnMain);
        // The second request reuses the stored answer, so only one question reached the prompter.
        EXPECT_EQ(prompter->questions().size(), 1u);
        // A new instance reads the same answer back.
        EXPECT_EQ(TrackingAuthorization(&settings, prompter).trackingAuthorizationStatus(),
                  c.status);
    }
}

TEST_F(TrackingAuthorizationTest, WithoutAnyoneToAskStaysUndecided) {
    // A prompter made without a button gives no answer, so each request asks again and nothing is
    // stored.
    auto unasked = std::make_shared<AutomaticPrompter>();
    TrackingAuthorization tracking(&settings, unasked);
    EXPECT_EQ(request(tracking).first, TrackingStatus::NotDetermined);
    EXPECT_EQ(request(tracking).first, TrackingStatus::NotDetermined);
    EXPECT_FALSE(settings.stringForKey(PlatformSettings::trackingAuthorizationKey));
    EXPECT_EQ(unasked->questions().size(), 2u);
}

TEST_F(TrackingAuthorizationTest, ReportsAStoredRestrictionWithoutAsking) {
    // A stored restricted value is reported without any question.
    settings.setString(PlatformSettings::trackingAuthorizationKey, "restricted");
    auto prompter = std::make_shared<AutomaticPrompter>(1);
    TrackingAuthorization tracking(&settings, prompter);
    EXPECT_EQ(request(tracking).first, TrackingStatus::Restricted);
    EXPECT_TRUE(prompter->questions().empty());
}

using AdvertisingIdentifierTest = TrackingFixture;

TEST_F(AdvertisingIdentifierTest, MakesOneOnFirstReadAndKeepsIt) {
    // No identifier is stored before the first read.
    EXPECT_FALSE(settings.stringForKey(PlatformSettings::advertisingIdentifierKey));
    AdvertisingIdentifier identifier(&settings);
    Uuid first = identifier.advertisingIdentifier();
    EXPECT_EQ(identifier.advertisingIdentifier(), first);
    EXPECT_EQ(settings.stringForKey(PlatformSettings::advertisingIdentifierKey), first.string());
    // A second UserDefaults reading the same file gets the same identifier, so it was written to
    // the file.
    UserDefaults reread(Url::fileUrl(root + "/platform.json"));
    EXPECT_EQ(AdvertisingIdentifier(&reread).advertisingIdentifier(), first);
}

TEST_F(AdvertisingIdentifierTest, ReplacesAStoredValueThatIsNoUuid) {
    // A stored string that does not parse as a UUID is replaced on read, with one log line saying
    // so.
    settings.setString(PlatformSettings::advertisingIdentifierKey, "not an identifier");
    AdvertisingIdentifier identifier(&settings);
    LogCapture capture;
    Uuid made = identifier.advertisingIdentifier();
    EXPECT_EQ(capture.text(),
              "The stored advertising identifier is not a UUID; making a new one\n");
    EXPECT_EQ(settings.stringForKey(PlatformSettings::advertisingIdentifierKey), made.string());
}

TEST(PlatformSettingsTest, StorePageAddressHasADefaultAndCanBeSet) {
    UserDefaults settings(Url::fileUrl(freshFolder() + "/platform.json"));
    // With nothing stored, the built-in address is returned; a stored string overrides it.
    EXPECT_EQ(PlatformSettings::storePageAddress(settings), "https://lumora.app/apps");
    settings.setString(PlatformSettings::storePageAddressKey, "https://example.org/more");
    EXPECT_EQ(PlatformSettings::storePageAddress(settings), "https://example.org/more");
}

} // namespace
