#pragma once

#include "services/ConsentPrompter.h"

#include <mutex>

namespace lumora::services {

// Answers every question at once with the button it was set up to choose,
// and remembers the questions. Tests choose a button; a headless run leaves
// the questions unasked.
class AutomaticPrompter : public ConsentPrompter {
public:
    struct Question {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
    };

    // The index of the button to choose; out of range answers notAsked.
    explicit AutomaticPrompter(size_t answer = notAsked) : answer_(answer) {}

    void ask(const std::string& title, const std::string& message,
             const std::vector<std::string>& buttons, std::function<void(size_t)> answer) override;

    void setAnswer(size_t answer);
    std::vector<Question> questions() const;

private:
    mutable std::mutex mutex_;
    size_t answer_;
    std::vector<Question> questions_;
};

} // namespace lumora::services
