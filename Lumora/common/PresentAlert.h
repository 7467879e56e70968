#pragma once

#include "ui/AlertController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

// Shows an alert on `screen`: the title and the message (each may be
// absent) over one default-style button per title, in order, each with the
// handler at the same position. A missing or empty handler, or no handler
// at that position, leaves the button only closing the alert; handlers past
// the last title are ignored. Call on the main queue.
void presentAlert(ui::ViewController& screen, std::optional<std::string> title,
                  std::optional<std::string> message,
                  const std::vector<std::optional<std::string>>& actionTitles,
                  const std::vector<std::function<void(const ui::AlertAction&)>>& actions);

} // namespace lumora
