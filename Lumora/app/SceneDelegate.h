#pragma once

#include "services/ApplicationDelegate.h"
#include "services/TrackingAuthorization.h"

#include <memory>

namespace lumora::ui {
class Window;
}

namespace lumora {

// The delegate of the app's one window scene: hands the window to the
// application's delegate, notes whether the home screen has ever loaded, and
// asks about tracking each time the scene becomes active.
class SceneDelegate : public services::WindowSceneDelegate {
public:
    // Set by the window host before the scene connects.
    std::shared_ptr<ui::Window> window;
    // "Once" as it was when the scene connected.
    bool isFirst = false;

    void willConnect(services::Scene& scene, const services::SceneSession& session) override;
    void sceneDidDisconnect(services::Scene& scene) override;
    void sceneDidBecomeActive(services::Scene& scene) override;
    void sceneWillResignActive(services::Scene& scene) override;
    void sceneWillEnterForeground(services::Scene& scene) override;
    void sceneDidEnterBackground(services::Scene& scene) override;

    // Asks for tracking authorisation and logs the answer.
    static void requestTrackingPermission();
    // The answer's log line(s).
    static void logTrackingStatus(services::TrackingStatus status);
};

} // namespace lumora
