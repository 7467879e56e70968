#pragma once

#include "common/HomeRouteTarget.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Url.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>

namespace lumora::services {
class SoundPlayer;
}
namespace lumora::ui {
class Button;
}

namespace lumora {

// Where an extracted soundtrack lands: a toast says it is ready, one
// toggle plays and pauses it, the share button hands the file on, the
// back button pops.
class AudioShareController : public ui::ViewController, public HomeRouteTarget {
public:
    static constexpr const char* storyboardIdentifier = "AudioShareController";
    static void registerScene();

    ~AudioShareController() override;

    // Outlet, owned by the root view.
    ui::Button* playBtn = nullptr;
    std::optional<foundation::Url> audioURL;
    // The player of the latest play; every play makes a new one.
    std::shared_ptr<services::SoundPlayer> player;

    void receiveHomeInputs(const HomeRouteInputs& inputs) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    virtual void playBtnTapped(ui::Button* sender);
    void shareBtn(ui::Button* sender);
    void backBtn(ui::Button* sender);

    virtual void playAudio(const foundation::Url& url);

private:
    // Puts the button back to "play" when the latest play reaches the end.
    void watchForTheEnd();
    void handOn(const foundation::Result<foundation::Url>& copy);

    foundation::ObserverToken endOfPlayObserver_;
    // The copy that other applications get, made on the first share.
    std::optional<foundation::Url> sharedCopy_;
};

} // namespace lumora
