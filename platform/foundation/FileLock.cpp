/*
 * Opens, creating it if needed, a lock file and takes flock's exclusive lock on that descriptor,
 * waiting or not; the FileLock owns the descriptor, and closing it in the destructor releases the
 * lock.
 */
#include "foundation/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumora::foundation {

Result<std::unique_ptr<FileLock>> FileLock::take(const Url& file, bool wait) {
    auto failure = [&file](const char* what) {
        int code = errno;
        return Error{"FileLock", code,
                     std::string(what) + " \"" + file.path() + "\": " + std::strerror(code)};
    };
    // Each acquisition opens the file anew: flock locks of two descriptions
    // of one file exclude each other within a process as well.
    int fd = ::open(file.path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failure("Could not open the lock");
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        // A signal that interrupts the wait only retries.
        if (errno == EINTR)
            continue;
        if (!wait && errno == EWOULDBLOCK) {
            ::close(fd);
            // An ok result holding null means the lock is busy, which is distinct from an Error.
            return std::unique_ptr<FileLock>();
        }
        // Built before close, so errno still holds the flock failure.
        Error error = failure("Could not take the lock");
        ::close(fd);
        return error;
    }
    return std::make_unique<FileLock>(Key{}, fd);
}

Result<std::unique_ptr<FileLock>> FileLock::acquire(const Url& file) {
    return take(file, true);
}

Result<std::unique_ptr<FileLock>> FileLock::tryAcquire(const Url& file) {
    return take(file, false);
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace lumora::foundation
