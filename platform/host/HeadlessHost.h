#pragma once

#include "gfx/Image.h"
#include "host/WheelGestures.h"
#include "ui/Responder.h"

#include <functional>
#include <memory>
#include <string>

namespace lumora::ui {
class ViewController;
class Window;
} // namespace lumora::ui

namespace lumora::host {

// The window host without a display, for tests: the same window, input
// entry points and rendering as the SDL host, pictures on demand.
class HeadlessHost {
public:
    // A key window of the main screen's size.
    HeadlessHost();
    explicit HeadlessHost(std::shared_ptr<ui::Window> window);

    ui::Window& window() { return *window_; }
    std::shared_ptr<ui::Window> sharedWindow() const { return window_; }
    // Installs the root screen; it appears at once.
    void show(std::shared_ptr<ui::ViewController> root);

    // Input, in window points.
    void touchDown(int finger, gfx::Point point);
    void touchMove(int finger, gfx::Point point);
    void touchUp(int finger, gfx::Point point);
    void typeText(const std::string& text);
    void pressKey(ui::Key key);
    // Ctrl+wheel and Shift+wheel as the SDL host reads them.
    void wheelPinch(gfx::Point point, double scale);
    void wheelRotate(gfx::Point point, double radians);
    // Scene activation as the SDL host reports window focus.
    void setActive(bool active);
    void setActivationHandler(std::function<void(bool active)> handler) {
        activationHandler_ = std::move(handler);
    }
    bool isActive() const { return active_; }

    // The window as shown now, at `scale` (the main screen's by default).
    gfx::Image render(double scale = 0);
    // True when something changed since the last render.
    bool needsRedraw() const;

private:
    std::shared_ptr<ui::Window> window_;
    WheelGestures wheelGestures_;
    bool active_ = true;
    std::function<void(bool)> activationHandler_;
};

} // namespace lumora::host
