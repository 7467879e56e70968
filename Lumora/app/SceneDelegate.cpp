/*
 * Reacts to the window scene's life. On connect it passes the window to the app delegate and reads
 * the "Once" flag. On each activation it asks for tracking permission after a short delay and logs
 * the answer.
 */
#include "app/SceneDelegate.h"

#include "app/AppDelegate.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "services/AdvertisingIdentifier.h"
#include "services/Application.h"

namespace lumora {

// Scenes without a window are ignored, and the window is handed over only when the app's delegate
// is an AppDelegate.
void SceneDelegate::willConnect(services::Scene& scene, const services::SceneSession&) {
    if (!scene.isWindowScene())
        return;
    if (auto appDelegate =
            std::dynamic_pointer_cast<AppDelegate>(services::Application::shared().delegate()))
        appDelegate->window = window;
    // The app has the light style only; there is no other to override.
    isFirst = foundation::UserDefaults::standard().boolForKey("Once");
}

void SceneDelegate::sceneDidDisconnect(services::Scene&) {}

// Runs on each activation, so the request is made 0.2 seconds after every time the scene becomes
// active.
void SceneDelegate::sceneDidBecomeActive(services::Scene&) {
    foundation::DispatchQueue::main().asyncAfter(0.2, [] { requestTrackingPermission(); });
}

void SceneDelegate::sceneWillResignActive(services::Scene&) {}

void SceneDelegate::sceneWillEnterForeground(services::Scene&) {}

void SceneDelegate::sceneDidEnterBackground(services::Scene&) {}

void SceneDelegate::requestTrackingPermission() {
    services::TrackingAuthorization::shared().requestTrackingAuthorization(logTrackingStatus);
}

// Each case returns, so "Unknown" is logged only for a value outside the four. The advertising
// identifier is logged only when tracking is authorized.
void SceneDelegate::logTrackingStatus(services::TrackingStatus status) {
    switch (status) {
    case services::TrackingStatus::NotDetermined:
        foundation::log("Not Determined");
        return;
    case services::TrackingStatus::Restricted:
        foundation::log("Restricted");
        return;
    case services::TrackingStatus::Denied:
        foundation::log("Denied");
        return;
    case services::TrackingStatus::Authorized:
        foundation::log("Authorized");
        foundation::log(services::AdvertisingIdentifier::shared().advertisingIdentifier().string());
        return;
    }
    foundation::log("Unknown");
}

} // namespace lumora
