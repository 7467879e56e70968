/*
 * Keeps application-wide state behind one mutex: the delegate, the process runner, connected
 * scenes, and the settings-page handler with its request count. URLs go either to the settings
 * handler or to xdg-open through the runner; canOpenURL asks xdg-mime about schemes outside a
 * fixed list. Connecting a scene registers it, sets its configuration and notifies its delegate.
 * setActivationState moves a scene between three ranks and fires a hook for each step. Handlers
 * and delegates are called after the lock is released, so they may call back into the application.
 */
#include "services/Application.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cctype>

namespace lumora::services {

using foundation::Url;

namespace {

// Seconds a desktop helper gets to answer a question.
constexpr double helperTimeout = 5.0;

// Ranks the states: 2 active, 1 foreground inactive, 0 background or unattached.
// setActivationState compares these ranks.
int level(ActivationState state) {
    switch (state) {
    case ActivationState::ForegroundActive:
        return 2;
    case ActivationState::ForegroundInactive:
        return 1;
    case ActivationState::Background:
    case ActivationState::Unattached:
        break;
    }
    return 0;
}

} // namespace

Application& Application::shared() {
    static Application application;
    return application;
}

Application::Application(std::shared_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void Application::setProcessRunner(std::shared_ptr<ProcessRunner> runner) {
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

std::shared_ptr<ProcessRunner> Application::runner() const {
    std::lock_guard lock(mutex_);
    return runner_;
}

bool Application::openURL(const std::string& text) {
    auto url = Url::parse(text);
    // Refuses text that does not parse, is empty, or starts with "-".
    if (!url || text.empty() || text.front() == '-') {
        foundation::log("Not opening \"" + text + "\": it is not a URL");
        return false;
    }
    return openURL(*url);
}

bool Application::openURL(const Url& url) {
    std::string text = url.absoluteString();
    // A leading "-" would reach xdg-open as an option, not as a URL.
    if (url.isEmpty() || text.empty() || text.front() == '-' || !Url::parse(text)) {
        foundation::log("Not opening \"" + text + "\": it is not a URL");
        return false;
    }
    if (url.scheme() == settingsScheme) {
        // The request is counted even when no handler is set. The handler is copied under the lock
        // and called outside it, and true is returned either way.
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            ++settingsPageRequests_;
            handler = settingsPageHandler_;
        }
        if (handler)
            handler();
        return true;
    }
    auto spawner = runner();
    // Fails with no runner or when the process does not start; true only means xdg-open was
    // launched.
    if (!spawner || !spawner->start({"xdg-open", text})) {
        foundation::log("Could not open " + text);
        return false;
    }
    return true;
}

bool Application::canOpenURL(const Url& url) {
    const std::string& scheme = url.scheme();
    if (scheme.empty())
        return false;
    if (scheme == "file" || scheme == "http" || scheme == "https" || scheme == settingsScheme)
        return true;
    auto asker = runner();
    if (!asker)
        return false;
    // Asks the desktop for the default handler of x-scheme-handler/<scheme> and waits up to five
    // seconds. Any non-whitespace output counts as a handler; blank output or a failed query gives
    // false.
    auto answer = asker->output({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme},
                                helperTimeout);
    if (!answer)
        return false;
    return std::any_of(answer->begin(), answer->end(),
                       [](unsigned char c) { return !std::isspace(c); });
}

void Application::setSettingsPageHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    settingsPageHandler_ = std::move(handler);
}

int Application::settingsPageRequests() const {
    std::lock_guard lock(mutex_);
    return settingsPageRequests_;
}

std::vector<std::shared_ptr<Scene>> Application::connectedScenes() const {
    std::lock_guard lock(mutex_);
    return scenes_;
}

void Application::connectScene(const std::shared_ptr<Scene>& scene) {
    if (!scene)
        return;
    std::shared_ptr<ApplicationDelegate> appDelegate;
    {
        std::lock_guard lock(mutex_);
        // Connecting a scene twice does nothing.
        if (std::find(scenes_.begin(), scenes_.end(), scene) != scenes_.end())
            return;
        scenes_.push_back(scene);
        appDelegate = delegate_;
    }
    // With no app delegate, the configuration has an empty name and the session's role.
    scene->configuration_ = appDelegate ? appDelegate->configurationForConnecting(scene->session())
                                        : SceneConfiguration{"", scene->session().role};
    if (auto sceneDelegate = scene->delegate())
        sceneDelegate->willConnect(*scene, scene->session());
}

void Application::disconnectScene(const std::shared_ptr<Scene>& scene) {
    if (!scene)
        return;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find(scenes_.begin(), scenes_.end(), scene);
        if (found == scenes_.end())
            return;
        scenes_.erase(found);
    }
    // The scene is driven down to Background through the usual hooks, then marked Unattached
    // without a hook, before sceneDidDisconnect.
    setActivationState(*scene, ActivationState::Background);
    scene->activationState_ = ActivationState::Unattached;
    if (auto sceneDelegate = scene->delegate())
        sceneDelegate->sceneDidDisconnect(*scene);
}

void Application::setActivationState(Scene& scene, ActivationState state) {
    auto sceneDelegate = scene.delegate();
    int from = level(scene.activationState_);
    int to = level(state);
    // The steps run in order, so one call can fire several hooks. Background to ForegroundActive
    // calls sceneWillEnterForeground, then sceneDidBecomeActive; the reverse calls
    // sceneWillResignActive, then sceneDidEnterBackground. "Will" hooks run before the state
    // changes, "did" hooks after.
    if (from == 0 && to >= 1) {
        if (sceneDelegate)
            sceneDelegate->sceneWillEnterForeground(scene);
        scene.activationState_ = ActivationState::ForegroundInactive;
    }
    if (from < 2 && to == 2) {
        scene.activationState_ = ActivationState::ForegroundActive;
        if (sceneDelegate)
            sceneDelegate->sceneDidBecomeActive(scene);
    }
    if (from == 2 && to < 2) {
        if (sceneDelegate)
            sceneDelegate->sceneWillResignActive(scene);
        scene.activationState_ = ActivationState::ForegroundInactive;
    }
    if (from >= 1 && to == 0) {
        scene.activationState_ = ActivationState::Background;
        if (sceneDelegate)
            sceneDelegate->sceneDidEnterBackground(scene);
    }
    // Unattached to Background stays at rank 0, so no hook fires and only the state is recorded.
    // Asking for Unattached from Background leaves the state as it was.
    if (to == 0 && from == 0 && state == ActivationState::Background)
        scene.activationState_ = ActivationState::Background;
}

} // namespace lumora::services
