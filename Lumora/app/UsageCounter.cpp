/*
 * Keeps a use count in the user defaults and turns it into review prompts: Save raises it, and
 * each load of the result screen checks it. A check that lands on 2 or a multiple of 5 asks the
 * first foreground-active scene for the store's review sheet.
 */
#include "app/UsageCounter.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "services/Application.h"
#include "services/StoreReview.h"

#include <cstdint>
#include <limits>
#include <string>

namespace lumora {

namespace {

constexpr const char* appOpenedCountKey = "APP_OPENED_COUNT";

} // namespace

void incrementAppOpenedCount() {
    auto& defaults = foundation::UserDefaults::standard();
    // A missing or non-integer value starts the count at 1.
    if (defaults.valueKind(appOpenedCountKey) == foundation::ValueKind::Integer) {
        int64_t count = defaults.integerForKey(appOpenedCountKey);
        // The largest count stays put rather than overflowing.
        if (count < std::numeric_limits<int64_t>::max())
            ++count;
        defaults.setInteger(appOpenedCountKey, count);
    } else
        defaults.setInteger(appOpenedCountKey, 1);
}

void checkAppOpenedCountForReview() {
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.valueKind(appOpenedCountKey) != foundation::ValueKind::Integer) {
        defaults.setInteger(appOpenedCountKey, 1);
        return;
    }
    int64_t count = defaults.integerForKey(appOpenedCountKey);
    // For example 2, 5 and 10 ask for a review; 3 and 7 are only logged.
    if (count == 2 || count % 5 == 0)
        requestStoreReview();
    else
        foundation::log("App run count is : " + std::to_string(count));
}

void requestStoreReview() {
    for (const auto& scene : services::Application::shared().connectedScenes()) {
        // The search stops at the first foreground-active scene, even when it is not a window
        // scene and so gets no request.
        if (scene->activationState() != services::ActivationState::ForegroundActive)
            continue;
        if (scene->isWindowScene())
            services::StoreReview::shared().requestReview(*scene);
        return;
    }
}

} // namespace lumora
