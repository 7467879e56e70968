/*
 * Throttles review-sheet requests using a timestamp stored as text in a settings store, and counts
 * requests and shown sheets under one mutex. requestReview reads the clock through a replaceable
 * source, decides inside the lock, records the new time, and calls the presenter only after the
 * lock is released.
 */
#include "services/StoreReview.h"

#include "services/PlatformSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lumora::services {

namespace {

double wallClock() {
    using namespace std::chrono;
    // Seconds since the epoch as a double, with the fractional part kept.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

StoreReview& StoreReview::shared() {
    static StoreReview review;
    return review;
}

StoreReview::StoreReview(foundation::UserDefaults* settings)
    : settings_(settings), now_(wallClock) {}

void StoreReview::requestReview(Scene& scene) {
    if (!scene.isWindowScene())
        return;
    std::function<void(Scene&)> presenter;
    {
        std::lock_guard lock(mutex_);
        // This is counted before the interval check, so suppressed requests still raise
        // requestsReceived.
        ++requestsReceived_;
        foundation::UserDefaults& settings = settings_ ? *settings_ : PlatformSettings::shared();
        double now = now_();
        auto last = settings.stringForKey(PlatformSettings::storeReviewLastShownKey);
        if (last) {
            // Text that does not parse reads as 0, which makes elapsed large and lets the sheet
            // show. Example: shown at 1000.000 and now 1000 + 864000 (ten days) gives an elapsed
            // time of 864000, below 2592000, so the request returns without showing.
            double shown = std::strtod(last->c_str(), nullptr);
            double elapsed = now - shown;
            // A clock set back leaves a time in the future; it must not
            // silence the sheet for good.
            if (elapsed >= 0 && elapsed < minimumInterval)
                return;
        }
        char text[64];
        // Three decimals keep millisecond precision in the stored text.
        std::snprintf(text, sizeof text, "%.3f", now);
        settings.setString(PlatformSettings::storeReviewLastShownKey, text);
        ++sheetsShown_;
        // The presenter is copied so the call below runs without the lock; a presenter that calls
        // back into this object then does not deadlock.
        presenter = presenter_;
    }
    if (presenter)
        presenter(scene);
}

void StoreReview::setPresenter(std::function<void(Scene&)> presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

void StoreReview::setTimeSource(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    // Passing an empty function restores the wall clock.
    now_ = now ? std::move(now) : std::function<double()>(wallClock);
}

int StoreReview::requestsReceived() const {
    std::lock_guard lock(mutex_);
    return requestsReceived_;
}

int StoreReview::sheetsShown() const {
    std::lock_guard lock(mutex_);
    return sheetsShown_;
}

} // namespace lumora::services
