/*
 * Keeps the one indicator in a static state record and routes each public change through onMain,
 * so state and views are changed on the main thread. show records the status and puts a single
 * reused full-window view on the key window; dismiss tears it down. The default getters and reset
 * read or write the record directly, with no hop.
 */
#include "kits/ProgressHud.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "kits/ProgressHudView.h"
#include "ui/Window.h"

#include <memory>

namespace lumora::kits {

namespace {

struct HudState {
    ProgressHudStyle style = ProgressHudStyle::Light;
    ProgressHudAnimationType animation = ProgressHudAnimationType::Flat;
    ProgressHudMaskType mask = ProgressHudMaskType::Gradient;
    bool visible = false;
    std::optional<std::string> status;
    std::shared_ptr<ProgressHudView> view;
};

// Main thread only: every entry point hops there first.
HudState& state() {
    static HudState hud;
    return hud;
}

void onMain(std::function<void()> work) {
    // On the main thread the work runs at once, so a show there takes effect before the call
    // returns; from other threads it is queued.
    if (foundation::DispatchQueue::isMainThread())
        work();
    else
        foundation::DispatchQueue::main().async(std::move(work));
}

// Stops the spinner's frame loop before dropping the view. It clears visible and status even when
// no view was ever made.
void takeDown(HudState& hud) {
    if (hud.view) {
        hud.view->stopAnimating();
        hud.view->removeFromSuperview();
        hud.view.reset();
    }
    hud.visible = false;
    hud.status.reset();
}

} // namespace

void ProgressHud::setDefaultStyle(ProgressHudStyle style) {
    onMain([style] { state().style = style; });
}

void ProgressHud::setDefaultAnimationType(ProgressHudAnimationType type) {
    onMain([type] { state().animation = type; });
}

void ProgressHud::setDefaultMaskType(ProgressHudMaskType type) {
    onMain([type] { state().mask = type; });
}

ProgressHudStyle ProgressHud::defaultStyle() {
    return state().style;
}
ProgressHudAnimationType ProgressHud::defaultAnimationType() {
    return state().animation;
}
ProgressHudMaskType ProgressHud::defaultMaskType() {
    return state().mask;
}

void ProgressHud::useStandardDefaults() {
    setDefaultStyle(ProgressHudStyle::Light);
    setDefaultAnimationType(ProgressHudAnimationType::Flat);
    setDefaultMaskType(ProgressHudMaskType::Gradient);
}

void ProgressHud::show() {
    onMain([] { showOnMain(std::nullopt); });
}

void ProgressHud::show(const std::string& status) {
    onMain([status] { showOnMain(status); });
}

void ProgressHud::dismiss() {
    onMain([] { dismissOnMain(); });
}

bool ProgressHud::isVisible() {
    return state().visible;
}

std::optional<std::string> ProgressHud::status() {
    return state().status;
}

ui::View* ProgressHud::overlayView() {
    auto& hud = state();
    return hud.view && hud.view->window() ? hud.view.get() : nullptr;
}

// Runs synchronously, unlike the setters, so a test sees the defaults at once.
void ProgressHud::reset() {
    auto& hud = state();
    takeDown(hud);
    hud.style = ProgressHudStyle::Light;
    hud.animation = ProgressHudAnimationType::Flat;
    hud.mask = ProgressHudMaskType::Gradient;
}

void ProgressHud::showOnMain(std::optional<std::string> status) {
    auto& hud = state();
    // Visible and status are recorded before the window check. With no key window the indicator
    // counts as up with no view, and a later dismiss still clears it.
    hud.visible = true;
    hud.status = std::move(status);

    ui::Window* window = ui::Window::keyWindow();
    if (!window) {
        foundation::log("ProgressHud: no key window to show the indicator on");
        return;
    }
    if (!hud.view)
        hud.view = std::make_shared<ProgressHudView>();
    // A caller that chose no mask still gets one: touches under a running
    // job would start it a second time.
    ProgressHudMaskType mask =
        hud.mask == ProgressHudMaskType::None ? ProgressHudMaskType::Gradient : hud.mask;
    hud.view->configure(hud.style, hud.animation, mask, hud.status);
    // Only a view not yet in this window is moved, sized and started. A repeated show in place
    // just reconfigures it, so the spinner loop is not started twice.
    if (hud.view->window() != window) {
        hud.view->removeFromSuperview();
        hud.view->setFrame(window->bounds());
        window->addSubview(hud.view);
        hud.view->startAnimating();
    }
    // A screen presented since the last show must not cover the indicator.
    window->bringSubviewToFront(hud.view.get());
    // A finger already down keeps going to the view it began on; a new one
    // meets the mask.
    window->setNeedsRedraw();
}

void ProgressHud::dismissOnMain() {
    auto& hud = state();
    if (!hud.visible)
        return;
    // The window is read before takeDown detaches the view, so it can still be asked to redraw.
    ui::Window* window = hud.view ? hud.view->window() : nullptr;
    takeDown(hud);
    if (window)
        window->setNeedsRedraw();
}

} // namespace lumora::kits
