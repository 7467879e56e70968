#pragma once

#include "ui/View.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::ui {

class GestureRecognizer;
class ViewController;

// The root of the shown tree. It holds the root view controller, the first
// responder and the touches in flight, and turns the host's raw input
// (touch down/move/up at a point, text, keys) into deliveries: hit test,
// then the gesture recognisers of the hit view and its ancestors, then the
// view itself unless a recogniser has claimed the touches. A view a touch
// started on may keep an ancestor's recogniser from beginning
// (View::gestureRecognizerShouldBegin).
class Window : public View {
public:
    Window();
    explicit Window(const gfx::Rect& frame);
    ~Window() override;

    // The window the hosts show and input goes to.
    static Window* keyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }

    ViewController* rootViewController() const { return rootViewController_.get(); }
    // The screen on top: the root, or the last screen presented over it.
    ViewController* topPresentedViewController() const;
    // Installs the controller's view filling the window; once the window is
    // visible the controller appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Input entry points for hosts and tests. Locations are in window
    // points; timestamps come from the Clock.
    void touchDown(int identifier, gfx::Point location);
    void touchMove(int identifier, gfx::Point location);
    void touchUp(int identifier, gfx::Point location);
    void touchCancel(int identifier);
    void cancelAllTouches();
    bool hasActiveTouches() const { return !touches_.empty(); }
    // Text and keys go to the first responder and down its chain.
    void insertText(const std::string& text);
    void deleteBackward();
    bool pressKey(Key key);

    Responder* firstResponder() const { return firstResponder_; }
    bool makeFirstResponder(Responder* responder);

    // Redraw bookkeeping: views mark the window dirty when they change; the
    // host redraws when it is. Safe from any thread (a video frame arriving
    // on a decoder thread may mark it).
    void setNeedsRedraw();
    bool needsRedraw() const { return needsRedraw_.load(); }
    // Clears the flag and returns whether it was set.
    bool takeNeedsRedraw() { return needsRedraw_.exchange(false); }
    // Called (on the marking thread) when the window becomes dirty, so a
    // host blocked waiting for events can wake up.
    void setRedrawHandler(std::function<void()> handler);

    // Lays out the tree, as the hosts do before each picture.
    void layoutForDisplay();

    Responder* nextResponder() const override { return nullptr; }
    Window* responderWindow() const override { return const_cast<Window*>(this); }

    // A view is leaving this window: it loses first-responder status and
    // its touches.
    void viewWillLeave(View* view);

protected:
    void layoutSubviews() override;

private:
    struct ActiveTouch {
        Touch touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool deliveredToView = true;
    };

    void deliver(int identifier, TouchPhase phase, gfx::Point location);
    bool beginTouch(int identifier, gfx::Point location, double now);
    std::vector<std::shared_ptr<GestureRecognizer>> enlistRecognizers(View* hit);
    bool updateTouch(int identifier, TouchPhase phase, gfx::Point location, double now);
    Event makeEvent() const;
    void cancelViewTouchesIfClaimed();
    void finishGestureIfIdle();
    bool arbitrate(GestureRecognizer& starting);
    bool touchViewsAllow(const GestureRecognizer& starting) const;

    std::shared_ptr<ViewController> rootViewController_;
    Responder* firstResponder_ = nullptr;
    std::map<int, ActiveTouch> touches_;
    std::vector<std::shared_ptr<GestureRecognizer>> arena_;
    std::atomic<bool> needsRedraw_{true};
    std::mutex redrawHandlerMutex_;
    std::function<void()> redrawHandler_;
    bool visible_ = false;
};

} // namespace lumora::ui
