#pragma once

#include "services/Scene.h"

#include <cstdint>
#include <vector>

namespace lumora::ui {
class Window;
}

namespace lumora::services {

// The orientations a window may take, as a bit mask.
enum InterfaceOrientationMask : uint32_t {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
};

// The app's side of the application's life: the platform calls these on
// the main thread. Every hook has a do-nothing default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunching() { return true; }
    virtual SceneConfiguration configurationForConnecting(const SceneSession& session) {
        return {"Default Configuration", session.role};
    }
    virtual void didDiscardSceneSessions(const std::vector<SceneSession>&) {}
    virtual uint32_t supportedInterfaceOrientations(ui::Window*) {
        return InterfaceOrientationMaskPortrait;
    }
};

// The app's side of one scene's life, called on the main thread.
class WindowSceneDelegate {
public:
    virtual ~WindowSceneDelegate() = default;

    virtual void willConnect(Scene&, const SceneSession&) {}
    virtual void sceneDidDisconnect(Scene&) {}
    virtual void sceneDidBecomeActive(Scene&) {}
    virtual void sceneWillResignActive(Scene&) {}
    virtual void sceneWillEnterForeground(Scene&) {}
    virtual void sceneDidEnterBackground(Scene&) {}
};

} // namespace lumora::services
