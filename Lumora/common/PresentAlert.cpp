#include "common/PresentAlert.h"

namespace lumora {

void presentAlert(ui::ViewController& screen, std::optional<std::string> title,
                  std::optional<std::string> message,
                  const std::vector<std::optional<std::string>>& actionTitles,
                  const std::vector<std::function<void(const ui::AlertAction&)>>& actions) {
    auto alert = ui::AlertController::make(std::move(title), std::move(message),
                                           ui::AlertController::Style::Alert);
    for (size_t i = 0; i < actionTitles.size(); ++i) {
        ui::AlertAction action;
        action.title = actionTitles[i];
        action.style = ui::AlertActionStyle::Default;
        if (i < actions.size())
            action.handler = actions[i];
        alert->addAction(std::move(action));
    }
    screen.present(alert, true);
}

} // namespace lumora
