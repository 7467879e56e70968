/*
 * Answers each question at once with a preset button index and keeps every question it was asked.
 */
#include "services/AutomaticPrompter.h"

namespace lumora::services {

void AutomaticPrompter::ask(const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttons,
                            std::function<void(size_t)> answer) {
    size_t chosen = notAsked;
    {
        std::lock_guard lock(mutex_);
        questions_.push_back({title, message, buttons});
        // The preset is checked against each question's buttons: a preset of 2 with two buttons
        // answers notAsked.
        chosen = answer_ < buttons.size() ? answer_ : notAsked;
    }
    // The callback runs on the caller's thread, before ask returns.
    if (answer)
        answer(chosen);
}

void AutomaticPrompter::setAnswer(size_t answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

std::vector<AutomaticPrompter::Question> AutomaticPrompter::questions() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers read it without holding the lock.
    return questions_;
}

} // namespace lumora::services
