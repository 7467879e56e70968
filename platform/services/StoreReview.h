#pragma once

#include "foundation/UserDefaults.h"
#include "services/Scene.h"

#include <functional>
#include <mutex>

namespace lumora::services {

// The platform's review sheet. However often the app asks, the sheet shows
// at most once in thirty days; the time it last showed is kept in the
// platform settings. Drawing the sheet is the window host's: until it
// installs a presenter, shown sheets are only counted.
class StoreReview {
public:
    static constexpr double minimumInterval = 30 * 24 * 60 * 60;

    static StoreReview& shared();
    // Null settings: the platform settings.
    explicit StoreReview(foundation::UserDefaults* settings = nullptr);

    // Called on the main queue with a window scene; other scenes are ignored.
    void requestReview(Scene& scene);

    void setPresenter(std::function<void(Scene&)> presenter);
    // Wall-clock seconds since 1970; replaceable for tests.
    void setTimeSource(std::function<double()> now);
    int requestsReceived() const;
    int sheetsShown() const;

    StoreReview(const StoreReview&) = delete;
    StoreReview& operator=(const StoreReview&) = delete;

private:
    foundation::UserDefaults* settings_;
    mutable std::mutex mutex_;
    std::function<void(Scene&)> presenter_;
    std::function<double()> now_;
    int requestsReceived_ = 0;
    int sheetsShown_ = 0;
};

} // namespace lumora::services
