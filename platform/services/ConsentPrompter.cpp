/*
 * Keeps the process-wide prompter in a function-local static guarded by one mutex. It starts as an
 * AutomaticPrompter answering notAsked, and setShared with null restores that default.
 */
#include "services/ConsentPrompter.h"

#include "services/AutomaticPrompter.h"

#include <mutex>

namespace lumora::services {

namespace {

std::mutex sharedMutex;

std::shared_ptr<ConsentPrompter>& sharedPrompter() {
    static std::shared_ptr<ConsentPrompter> prompter =
        std::make_shared<AutomaticPrompter>(ConsentPrompter::notAsked);
    // Returned by reference, so setShared replaces the stored pointer in place.
    return prompter;
}

} // namespace

std::shared_ptr<ConsentPrompter> ConsentPrompter::shared() {
    std::lock_guard lock(sharedMutex);
    // Returns a copy of the pointer, so a caller keeps its prompter alive even after setShared
    // replaces it.
    return sharedPrompter();
}

void ConsentPrompter::setShared(std::shared_ptr<ConsentPrompter> prompter) {
    std::lock_guard lock(sharedMutex);
    sharedPrompter() = prompter ? std::move(prompter)
                                : std::make_shared<AutomaticPrompter>(ConsentPrompter::notAsked);
}

} // namespace lumora::services
