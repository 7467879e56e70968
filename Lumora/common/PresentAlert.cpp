#include "common/PresentAlert.h"

namespace lumora {

void presentAlert(ui::ViewController& screen, std::optional<std::string> title,
                  std::optional<std::string> message,
                  const std::vector<std::optional<std::string>>& actionTitles,
                  const std::vector<std::function<void(const ui::AlertAction&)>>& actions) {
    auto alert = ui::AlertController::make(std::move(title), std::move(message),
                                           ui::AlertController::Style::Alert);
    for (size_t i = 0; i < actionTitles.size(); ++i) {
        // Made whole in one step: GCC 12 with sanitizers takes a title
        // assigned into a default-made action for a read of an
        // uninitialised string.
        std::function<void(const ui::AlertAction&)> handler;
        if (i < actions.size())
            handler = actions[i];
        alert->addAction({actionTitles[i], ui::AlertActionStyle::Default, std::move(handler)});
    }
    screen.present(alert, true);
}

} // namespace lumora
