#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::ui {

enum class AlertActionStyle { Default };

struct AlertAction {
    std::optional<std::string> title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(const AlertAction&)> handler;
};

// An alert: an optional title and message (an empty title is shown as an
// empty line, unlike none) over buttons, one per action, on a card in the
// middle of a dimmed screen. Tapping a button dismisses the alert and then
// calls the action's handler. Presenting it leaves the presenter on screen.
class AlertController : public ViewController {
public:
    enum class Style { Alert };

    AlertController(std::optional<std::string> title, std::optional<std::string> message,
                    Style style = Style::Alert);
    static std::shared_ptr<AlertController> make(std::optional<std::string> title,
                                                 std::optional<std::string> message,
                                                 Style style = Style::Alert);

    const std::optional<std::string>& title() const { return alertTitle_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }

    // What tapping the button of action `index` does.
    void triggerAction(std::size_t index);

    void loadView() override;

protected:
    bool takesPresenterAway() const override { return false; }
    bool fadesWhenPresented() const override { return true; }

private:
    std::optional<std::string> alertTitle_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<AlertAction> actions_;
    bool triggered_ = false;
};

} // namespace lumora::ui
