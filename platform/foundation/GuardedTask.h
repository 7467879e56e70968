#pragma once

#include <functional>
#include <string_view>

namespace lumora::foundation {

// Runs a queued task so that an exception it throws is logged, naming the
// queue, instead of ending the thread that drains the queue.
void runGuarded(const std::function<void()>& task, std::string_view queueName);

} // namespace lumora::foundation
