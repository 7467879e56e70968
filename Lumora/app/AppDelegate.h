#pragma once

#include "services/ApplicationDelegate.h"

#include <memory>
#include <vector>

namespace lumora::ui {
class Window;
}

namespace lumora {

// The application's delegate: nothing happens at launch, every scene is
// connected with the "Default Configuration", and windows stay portrait.
class AppDelegate : public services::ApplicationDelegate {
public:
    // The scene delegate hands over its window when the scene connects.
    std::shared_ptr<ui::Window> window;

    bool didFinishLaunching() override;
    services::SceneConfiguration
    configurationForConnecting(const services::SceneSession& session) override;
    void didDiscardSceneSessions(const std::vector<services::SceneSession>& sessions) override;
    uint32_t supportedInterfaceOrientations(ui::Window* window) override;
};

// A setting that no operation uses: "isRate" as read on first use.
bool& isRate();

} // namespace lumora
