/*
 * Answers the platform's application callbacks: launch succeeds, each scene connects with the
 * "Default Configuration" in its session's role, discarded sessions are ignored, and windows are
 * portrait only.
 */
#include "app/AppDelegate.h"

#include "foundation/UserDefaults.h"

namespace lumora {

bool AppDelegate::didFinishLaunching() {
    return true;
}

services::SceneConfiguration
AppDelegate::configurationForConnecting(const services::SceneSession& session) {
    return {"Default Configuration", session.role};
}

void AppDelegate::didDiscardSceneSessions(const std::vector<services::SceneSession>&) {}

uint32_t AppDelegate::supportedInterfaceOrientations(ui::Window*) {
    return services::InterfaceOrientationMaskPortrait;
}

bool& isRate() {
    // A function-local static, so the stored setting is read only once, on the first call.
    static bool value = foundation::UserDefaults::standard().boolForKey("isRate");
    return value;
}

} // namespace lumora
