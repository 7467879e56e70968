#pragma once

#include <memory>
#include <string>

namespace lumora::services {

class WindowSceneDelegate;

enum class ActivationState { Unattached, ForegroundActive, ForegroundInactive, Background };

// What the app is told about a scene being connected.
struct SceneSession {
    std::string role = "windowApplication";
};

// The app's answer: the configuration to connect the scene with.
struct SceneConfiguration {
    std::string name;
    std::string role;
};

// One of the application's scenes: on this desktop, a window of the app
// (or, in tests, a scene without a window). The host moves it between
// activation states through Application.
class Scene {
public:
    explicit Scene(bool isWindowScene = true, SceneSession session = {})
        : isWindowScene_(isWindowScene), session_(std::move(session)) {}

    bool isWindowScene() const { return isWindowScene_; }
    const SceneSession& session() const { return session_; }
    ActivationState activationState() const { return activationState_; }
    // What the application's delegate chose when the scene connected.
    const SceneConfiguration& configuration() const { return configuration_; }

    std::shared_ptr<WindowSceneDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<WindowSceneDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    friend class Application;

    bool isWindowScene_;
    SceneSession session_;
    ActivationState activationState_ = ActivationState::Unattached;
    SceneConfiguration configuration_;
    std::shared_ptr<WindowSceneDelegate> delegate_;
};

} // namespace lumora::services
