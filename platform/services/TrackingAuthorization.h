#pragma once

#include "foundation/UserDefaults.h"
#include "services/ConsentPrompter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::services {

enum class TrackingStatus { NotDetermined, Restricted, Denied, Authorized };

// Whether the user lets the app track them across other companies' apps.
// The platform asks once, through the consent prompter, and remembers the
// answer in its settings; completions run on a global queue.
class TrackingAuthorization {
public:
    using Handler = std::function<void(TrackingStatus)>;

    static TrackingAuthorization& shared();
    // Null settings: the platform settings; null prompter: the shared one
    // at the time of asking.
    explicit TrackingAuthorization(foundation::UserDefaults* settings = nullptr,
                                   std::shared_ptr<ConsentPrompter> prompter = nullptr);

    TrackingStatus trackingAuthorizationStatus() const;
    // Asks when nothing has been decided (requests made while the question
    // is up share its answer), then calls the handler with the status.
    void requestTrackingAuthorization(Handler handler);

    TrackingAuthorization(const TrackingAuthorization&) = delete;
    TrackingAuthorization& operator=(const TrackingAuthorization&) = delete;

private:
    foundation::UserDefaults& settings() const;
    void answered(TrackingStatus status);

    foundation::UserDefaults* settings_;
    std::shared_ptr<ConsentPrompter> prompter_;
    mutable std::mutex mutex_;
    bool asking_ = false;
    std::vector<Handler> waiting_;
};

} // namespace lumora::services
