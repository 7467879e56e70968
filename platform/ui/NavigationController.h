#pragma once

#include "gfx/Rect.h"
#include "ui/ViewController.h"

#include <memory>
#include <vector>

namespace lumora::ui {

class GestureRecognizer;

// A stack of screens, the top one shown. Pushing and popping slide the
// screens sideways when animated; the swipe-back gesture (a drag from the
// left edge) pops. The navigation bar is a plain strip above the screens,
// not drawn at all while hidden.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController* topViewController() const {
        return stack_.empty() ? nullptr : stack_.back().get();
    }

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Returns the popped screen; nothing when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    static constexpr double kBarHeight = 44;

    // The swipe-back recogniser; disable it to stop the gesture.
    GestureRecognizer* interactivePopGestureRecognizer() const { return popGesture_.get(); }

    void loadView() override;

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    friend class NavigationContainerView;
    void install(ViewController& controller);
    gfx::Rect contentFrame() const;
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    bool forward, bool animated, bool removeFrom);
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<GestureRecognizer> popGesture_;
    bool barHidden_ = false;
    bool transitioning_ = false;
};

} // namespace lumora::ui
