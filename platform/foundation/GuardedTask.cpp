/*
 * Runs one task in a try block and turns any exception escaping it into a single log line naming
 * the queue, so the draining thread carries on.
 */
#include "foundation/GuardedTask.h"

#include "foundation/Log.h"

#include <exception>
#include <string>

namespace lumora::foundation {

void runGuarded(const std::function<void()>& task, std::string_view queueName) {
    std::string where(queueName);
    try {
        task();
    } catch (const std::exception& error) {
        log("A task on " + where + " failed: " + error.what());
    } catch (...) {
        log("A task on " + where + " failed with an unknown exception");
    }
}

} // namespace lumora::foundation
