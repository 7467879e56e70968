#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora::kits {

// A card of choices along the bottom of the screen, with "Cancel" under
// them, over a dimmed screen. A choice closes the sheet and then runs.
// The screen under it stays as it is (a playing sound goes on).
class ActionSheet : public ui::ViewController {
public:
    struct Choice {
        std::string title;
        // For tests and screen drivers: "<sheet id>.<this>".
        std::string identifier;
        std::function<void()> action;
    };

    ActionSheet(std::string heading, std::vector<Choice> choices,
                std::string identifier = "actionSheet");

    const std::string& heading() const { return heading_; }
    const std::vector<Choice>& choices() const { return choices_; }
    // Closes the sheet, then runs the choice's action.
    void choose(std::size_t index);

    // The screen on top of the view's window (the key window when the view
    // is in none); null when there is no window.
    static ui::ViewController* presenterFor(ui::View* view);

    void loadView() override;

protected:
    bool takesPresenterAway() const override { return false; }

private:
    std::string heading_;
    std::vector<Choice> choices_;
    std::string identifier_;
    bool chosen_ = false;
};

} // namespace lumora::kits
