/*
 * Holds an alert's title, message, style and ordered actions. loadView builds an AlertView sized
 * to the main screen; that view reads these values back to lay out and draw, and calls
 * triggerAction when a touch ends on a button. triggerAction accepts only the first in-range tap,
 * dismisses the alert, and runs the chosen action's handler in the dismissal's completion.
 */
#include "ui/AlertController.h"

#include "ui/AlertView.h"
#include "ui/Screen.h"

namespace lumora::ui {

AlertController::AlertController(std::optional<std::string> title,
                                 std::optional<std::string> message, Style style)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(style) {}

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message,
                                                       Style style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::move(action));
    // A view that is not loaded yet is left alone; its first layoutSubviews reads every action
    // anyway.
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void AlertController::triggerAction(std::size_t index) {
    // One tap ends the alert: a second one while it goes away does nothing.
    if (index >= actions_.size() || triggered_)
        return;
    triggered_ = true;
    // The action is copied and the lambda captures it by value, so the completion works from its
    // own copy.
    AlertAction action = actions_[index];
    dismiss(true, [action] {
        if (action.handler)
            action.handler(action);
    });
}

void AlertController::loadView() {
    auto alertView = std::make_shared<AlertView>(*this);
    alertView->setFrame(Screen::main().bounds());
    setView(alertView);
}

} // namespace lumora::ui
