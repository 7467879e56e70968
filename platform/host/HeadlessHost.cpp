/*
 * Passes test input straight to one window and renders it on request. The host tracks scene
 * activation itself and calls its handler only on a change. Wheel steps go through a WheelGestures
 * object, whose run the host also ends on deactivation.
 */
#include "host/HeadlessHost.h"

#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace lumora::host {

HeadlessHost::HeadlessHost() : HeadlessHost(std::make_shared<ui::Window>()) {}

HeadlessHost::HeadlessHost(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {
    window_->makeKeyAndVisible();
}

void HeadlessHost::show(std::shared_ptr<ui::ViewController> root) {
    window_->setRootViewController(std::move(root));
    window_->makeKeyAndVisible();
    // Lays out at once, so the first touch or render sees the new root's frames.
    window_->layoutIfNeeded();
}

void HeadlessHost::touchDown(int finger, gfx::Point point) {
    window_->touchDown(finger, point);
}
void HeadlessHost::touchMove(int finger, gfx::Point point) {
    window_->touchMove(finger, point);
}
void HeadlessHost::touchUp(int finger, gfx::Point point) {
    window_->touchUp(finger, point);
}
void HeadlessHost::typeText(const std::string& text) {
    window_->insertText(text);
}
void HeadlessHost::pressKey(ui::Key key) {
    window_->pressKey(key);
}

void HeadlessHost::wheelPinch(gfx::Point point, double scale) {
    wheelGestures_.wheelStep(*window_, point, ui::SyntheticGesture::Pinch, scale);
}

void HeadlessHost::wheelRotate(gfx::Point point, double radians) {
    wheelGestures_.wheelStep(*window_, point, ui::SyntheticGesture::Rotation, radians);
}

void HeadlessHost::setActive(bool active) {
    // Ends any wheel gesture run on every deactivation, even a repeated one, because this comes
    // before the no-change check.
    if (!active)
        wheelGestures_.endRun();
    if (active_ == active)
        return;
    active_ = active;
    if (activationHandler_)
        activationHandler_(active);
}

gfx::Image HeadlessHost::render(double scale) {
    // The redraw flag is taken before drawing, so needsRedraw afterwards reports only later
    // changes.
    window_->takeNeedsRedraw();
    // A scale of 0 or less means the main screen's scale.
    return ui::renderWindow(*window_, scale > 0 ? scale : ui::Screen::main().scale());
}

bool HeadlessHost::needsRedraw() const {
    return window_->needsRedraw();
}

} // namespace lumora::host
