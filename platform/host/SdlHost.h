#pragma once

#include "foundation/Error.h"
#include "host/WheelGestures.h"

#include <functional>
#include <memory>
#include <string>

namespace lumora::ui {
class Window;
}

namespace lumora::host {

// The desktop host: a portrait SDL window the size of the main screen
// showing the rendered window, at scale 2 (1 when the display is too small
// for that). Mouse and touch become touches, keys and text go to the first
// responder, Ctrl+wheel pinches and Shift+wheel rotates the view under the
// pointer, and window focus is reported as scene activation. It redraws
// only when the window is marked dirty (a view changed, an animation runs,
// a video frame arrived), and runs the main run loop between events.
class SdlHost {
public:
    // Connects to the desktop's display (X11 or Wayland, or the driver
    // SDL_VIDEODRIVER names) and holds it until the process ends; an error
    // saying there is none otherwise. Safe to call again.
    static foundation::Result<void> connectDisplay();
    // Opens the window; an error when there is no display or no window can
    // be made.
    static foundation::Result<std::unique_ptr<SdlHost>> open(std::shared_ptr<ui::Window> window,
                                                             const std::string& title);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Runs until the window is closed (or the process is asked to quit).
    void run();
    // Ends run() after the current event; safe from any thread.
    void quit();

    void setActivationHandler(std::function<void(bool active)> handler) {
        activationHandler_ = std::move(handler);
    }
    double pixelScale() const { return pixelScale_; }

private:
    struct Sdl;
    struct EventTranslator;
    SdlHost(std::shared_ptr<ui::Window> window, std::unique_ptr<Sdl> sdl, double pixelScale);

    void handle(const void* event);
    void present();
    gfx::Point pointFromPixels(int x, int y) const;

    std::shared_ptr<ui::Window> window_;
    std::unique_ptr<Sdl> sdl_;
    double pixelScale_;
    WheelGestures wheelGestures_;
    std::function<void(bool)> activationHandler_;
    bool mouseDown_ = false;
    bool running_ = false;
};

} // namespace lumora::host
