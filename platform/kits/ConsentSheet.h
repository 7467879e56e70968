#pragma once

#include "services/ConsentPrompter.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora::kits {

// Puts the platform's yes-or-no questions to the user as an alert over the
// screen on top of the key window. Without a key window it declines (the
// first button), as the automatic prompter does.
class ConsentSheet : public services::ConsentPrompter {
public:
    void ask(const std::string& title, const std::string& message,
             const std::vector<std::string>& buttons, std::function<void(size_t)> answer) override;
};

} // namespace lumora::kits
