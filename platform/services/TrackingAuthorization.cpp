/*
 * Keeps the user's tracking choice as a status name in a settings store, and shares one consent
 * prompt among every handler that asks while it is up. requestTrackingAuthorization answers at
 * once from the stored status. Otherwise it queues the handler, and only the first queued request
 * starts the prompt. answered stores a real choice, clears the asking flag and passes the queued
 * handlers to deliver, which runs each one on a global queue.
 */
#include "services/TrackingAuthorization.h"

#include "foundation/DispatchQueue.h"
#include "services/PlatformSettings.h"

namespace lumora::services {

namespace {

// The index of "Allow" in the button list passed to ask; any other answered index counts as
// denied.
constexpr size_t allowButton = 1;

std::string nameOf(TrackingStatus status) {
    switch (status) {
    case TrackingStatus::Restricted:
        return "restricted";
    case TrackingStatus::Denied:
        return "denied";
    case TrackingStatus::Authorized:
        return "authorized";
    case TrackingStatus::NotDetermined:
        break;
    }
    return "notDetermined";
}

// A missing or unknown name reads as NotDetermined; for the other three statuses this is the
// inverse of nameOf.
TrackingStatus statusNamed(const std::optional<std::string>& name) {
    if (name == "restricted")
        return TrackingStatus::Restricted;
    if (name == "denied")
        return TrackingStatus::Denied;
    if (name == "authorized")
        return TrackingStatus::Authorized;
    return TrackingStatus::NotDetermined;
}

void deliver(const TrackingAuthorization::Handler& handler, TrackingStatus status) {
    // The handler is copied into the task, so it runs after this function returns and never on the
    // caller's stack; an empty handler is skipped.
    foundation::DispatchQueue::global(foundation::Qos::Default).async([handler, status] {
        if (handler)
            handler(status);
    });
}

} // namespace

TrackingAuthorization& TrackingAuthorization::shared() {
    static TrackingAuthorization tracking;
    return tracking;
}

TrackingAuthorization::TrackingAuthorization(foundation::UserDefaults* settings,
                                             std::shared_ptr<ConsentPrompter> prompter)
    : settings_(settings), prompter_(std::move(prompter)) {}

foundation::UserDefaults& TrackingAuthorization::settings() const {
    return settings_ ? *settings_ : PlatformSettings::shared();
}

TrackingStatus TrackingAuthorization::trackingAuthorizationStatus() const {
    return statusNamed(settings().stringForKey(PlatformSettings::trackingAuthorizationKey));
}

void TrackingAuthorization::requestTrackingAuthorization(Handler handler) {
    {
        std::unique_lock lock(mutex_);
        TrackingStatus status = trackingAuthorizationStatus();
        if (status != TrackingStatus::NotDetermined) {
            // The lock is released before delivering, so the handler's task never waits on this
            // mutex.
            lock.unlock();
            deliver(handler, status);
            return;
        }
        waiting_.push_back(std::move(handler));
        // A prompt is already showing, and this handler will get its answer.
        if (asking_)
            return;
        asking_ = true;
    }
    // The prompter is resolved at each ask, so a shared prompter that is replaced later is picked
    // up.
    auto prompter = prompter_ ? prompter_ : ConsentPrompter::shared();
    prompter->ask("Allow Lumora to track your activity across other companies' apps and "
                  "websites?",
                  "Lumora does not use tracking for anything; the question only records your "
                  "choice.",
                  {"Ask App Not to Track", "Allow"}, [this](size_t button) {
                      // No answer leaves the status undecided: waiting handlers get NotDetermined,
                      // and because asking_ is cleared, the next request prompts again.
                      if (button == ConsentPrompter::notAsked)
                          answered(TrackingStatus::NotDetermined);
                      else
                          answered(button == allowButton ? TrackingStatus::Authorized
                                                         : TrackingStatus::Denied);
                  });
}

void TrackingAuthorization::answered(TrackingStatus status) {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        // Only a decided status is stored; NotDetermined leaves any stored value unchanged.
        if (status != TrackingStatus::NotDetermined)
            settings().setString(PlatformSettings::trackingAuthorizationKey, nameOf(status));
        asking_ = false;
        // Handlers are swapped out under the lock and delivered after it, so a request made
        // meanwhile starts a fresh queue and a fresh prompt.
        handlers.swap(waiting_);
    }
    for (auto& handler : handlers)
        deliver(handler, status);
}

} // namespace lumora::services
