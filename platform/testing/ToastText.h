#pragma once

#include <optional>
#include <string>

namespace lumora::ui {
class View;
}

namespace lumora::testing {

// The text of the toast shown on `view`, if one is.
std::optional<std::string> toastText(ui::View& view);

} // namespace lumora::testing
