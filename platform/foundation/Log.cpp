/*
 * Writes each line to standard output under one static lock, then hands it to the live captures;
 * describe gives an optional error's text or "nil".
 */
#include "foundation/Log.h"

#include "foundation/LogCapture.h"

#include <cstdio>
#include <mutex>

namespace lumora::foundation {

void log(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Still inside the lock, so every capture receives lines in the order they reached standard
    // output.
    LogCapture::deliver(line);
}

std::string describe(const std::optional<std::string>& error) {
    return error ? *error : "nil";
}

std::string describe(const std::optional<Error>& error) {
    return error ? error->description() : "nil";
}

} // namespace lumora::foundation
