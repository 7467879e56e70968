#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::services {

// Puts a yes-or-no question of the platform (photo access, tracking) to the
// user. The window host shows it as a sheet; without one the automatic
// prompter answers.
class ConsentPrompter {
public:
    virtual ~ConsentPrompter() = default;

    // Shows the question with its buttons (in order) and calls answer once
    // with the index of the button chosen, on any thread.
    virtual void ask(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons,
                     std::function<void(size_t)> answer) = 0;

    // The prompter the platform's services use; the automatic one that
    // declines until a host installs its own.
    static std::shared_ptr<ConsentPrompter> shared();
    static void setShared(std::shared_ptr<ConsentPrompter> prompter);
};

} // namespace lumora::services
