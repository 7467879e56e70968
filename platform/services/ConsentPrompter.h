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

    // The answer when nobody could be asked: the question stays open and
    // nothing is remembered.
    static constexpr size_t notAsked = static_cast<size_t>(-1);

    // Shows the question with its buttons (in order) and calls answer once
    // with the index of the button chosen (or notAsked), on any thread.
    virtual void ask(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons,
                     std::function<void(size_t)> answer) = 0;

    // The prompter the platform's services use. Until a window host
    // installs its own, questions go unasked: no decision is made for the
    // user.
    static std::shared_ptr<ConsentPrompter> shared();
    static void setShared(std::shared_ptr<ConsentPrompter> prompter);
};

} // namespace lumora::services
