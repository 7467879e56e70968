/*
 * Starts the app. It checks for a display, clears what killed runs left behind and registers every
 * screen with the main storyboard. It then builds the window, with the home screen at the root of
 * a navigation stack, and opens it in an SDL host. Service hooks (consent sheets, the sound sink,
 * the settings page, review sheets) are installed before the scene is connected and marked active.
 * The host's run loop blocks until it stops. A missing display or a host that cannot open returns
 * 1, a normal end 0.
 */
#include "app/AppDelegate.h"
#include "app/AudioShareController.h"
#include "app/HomeViewController.h"
#include "app/SceneDelegate.h"
#include "app/ShareViewController.h"
#include "editor/BackplayViewController.h"
#include "editor/MusicViewController.h"
#include "engine/WorkingFiles.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "host/SdlAudioSink.h"
#include "host/SdlHost.h"
#include "kits/ConsentSheet.h"
#include "kits/ReviewSheet.h"
#include "kits/SettingsPage.h"
#include "services/Application.h"
#include "services/MusicLibrary.h"
#include "services/PhotoLibrary.h"
#include "services/SavedItemFolder.h"
#include "services/Scene.h"
#include "services/SoundPlayer.h"
#include "services/StoreReview.h"
#include "tools/ArrangeVideoController.h"
#include "tools/PhotoBGRemoverController.h"
#include "ui/NavigationController.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"

#include <memory>

int main() {
    using namespace lumora;
    // Before anything else runs: without a display there is nothing to show.
    if (auto display = host::SdlHost::connectDisplay(); !display) {
        foundation::log(display.error().description());
        return 1;
    }
    // A run that was killed while writing leaves its hidden half-written
    // files; the saved items' folders are looked up off the main thread.
    (void)WorkingFiles::removeStaleFiles();
    // These two clean-ups run on a global queue while startup goes on; the working files' clean-up
    // above has already finished, on this thread.
    foundation::DispatchQueue::global().async([] {
        (void)services::PhotoLibrary::shared().removeStaleSaves();
        // Where shared soundtracks are handed over from.
        (void)services::SavedItemFolder(services::MusicLibrary::shared().folder())
            .removeStaleWrites();
    });
    // Every screen registers its factory with the main storyboard before the home screen is
    // instantiated below.
    HomeViewController::registerScene();
    BackplayViewController::registerScene();
    ShareViewController::registerScene();
    AudioShareController::registerScene();
    ArrangeVideoController::registerScene();
    MusicViewController::registerScene();
    PhotoBGRemoverController::registerScene();

    auto& application = services::Application::shared();
    auto appDelegate = std::make_shared<AppDelegate>();
    // The delegate is set before didFinishLaunching runs on it.
    application.setDelegate(appDelegate);
    appDelegate->didFinishLaunching();

    // The main storyboard: one navigation stack with the home screen at
    // its root.
    auto window = std::make_shared<ui::Window>();
    auto home = ui::Storyboard::main().instantiate(HomeViewController::storyboardIdentifier);
    window->setRootViewController(std::make_shared<ui::NavigationController>(home));
    // The host opens the window once the window has its root controller; a failure is logged and
    // ends the app.
    auto host = host::SdlHost::open(window, "Lumora");
    if (!host) {
        foundation::log(host.error().description());
        return 1;
    }

    // The platform's questions (photo access, tracking) as sheets in the window.
    services::ConsentPrompter::setShared(std::make_shared<kits::ConsentSheet>());
    // Each sink asked for from now on is a new SdlAudioSink.
    services::SoundPlayer::setSinkFactory([] { return std::make_shared<host::SdlAudioSink>(); });
    application.setSettingsPageHandler([] { kits::SettingsPage::present(); });
    services::StoreReview::shared().setPresenter(
        [](services::Scene&) { kits::ReviewSheet::present(); });

    // One scene, connected after its delegate holds the window.
    auto scene = std::make_shared<services::Scene>(true);
    auto sceneDelegate = std::make_shared<SceneDelegate>();
    sceneDelegate->window = window;
    scene->setDelegate(sceneDelegate);
    application.connectScene(scene);
    // Host activation maps to ForegroundActive, and its loss to ForegroundInactive.
    host.value()->setActivationHandler([scene](bool active) {
        services::Application::shared().setActivationState(
            *scene, active ? services::ActivationState::ForegroundActive
                           : services::ActivationState::ForegroundInactive);
    });
    // The scene starts active, before the host has reported anything.
    application.setActivationState(*scene, services::ActivationState::ForegroundActive);

    // Blocks until the host stops; only then is the scene disconnected.
    host.value()->run();
    application.disconnectScene(scene);
    return 0;
}
