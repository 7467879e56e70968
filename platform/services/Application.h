#pragma once

#include "foundation/Url.h"
#include "services/ApplicationDelegate.h"
#include "services/ProcessRunner.h"
#include "services/Scene.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::services {

// The running application: its delegate, its scenes and their activation
// states, and URLs handed to the desktop.
class Application {
public:
    // The address of the platform's settings page for this app (photo
    // access). The app opens it like any URL; the platform handles it itself.
    static constexpr const char* openSettingsURLString = "lumora-settings:";
    static constexpr const char* settingsScheme = "lumora-settings";

    static Application& shared();
    explicit Application(std::shared_ptr<ProcessRunner> runner = ProcessRunner::system());

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const;

    // Opens the URL with the desktop's handler (xdg-open, given the URL as
    // its only argument). The settings address shows the platform's
    // settings page instead. Refused, with a log line: a text that is not a
    // URL or that starts with "-". True when the URL was handed on.
    bool openURL(const foundation::Url& url);
    bool openURL(const std::string& text);
    // File and web URLs always open; the settings address too; any other
    // scheme when the desktop has a handler for it.
    bool canOpenURL(const foundation::Url& url);

    // The settings page is drawn by the window host; until it installs a
    // handler, requests are only counted.
    void setSettingsPageHandler(std::function<void()> handler);
    int settingsPageRequests() const;

    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    // Scenes in the order they were connected.
    std::vector<std::shared_ptr<Scene>> connectedScenes() const;
    // Asks the delegate for the scene's configuration and tells the scene's
    // delegate it connects; the scene starts in the foreground, inactive.
    void connectScene(const std::shared_ptr<Scene>& scene);
    void disconnectScene(const std::shared_ptr<Scene>& scene);
    // Moves a connected scene to a new state and tells its delegate about
    // each step on the way (foreground, active, resign, background).
    void setActivationState(Scene& scene, ActivationState state);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    std::shared_ptr<ProcessRunner> runner() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ProcessRunner> runner_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::shared_ptr<Scene>> scenes_;
    std::function<void()> settingsPageHandler_;
    int settingsPageRequests_ = 0;
};

} // namespace lumora::services
