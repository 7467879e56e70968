#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <memory>

namespace lumora::foundation {

// An exclusive advisory lock on a file (flock): one holder at a time across
// every thread of this process and every other process that takes the same
// lock. Held while the object lives; the system drops it when the process
// ends, however it ends.
class FileLock {
public:
    // Waits, on the calling thread, until the lock is free and takes it. The
    // file is created when missing. Fails when it cannot be opened or locked.
    [[nodiscard]] static Result<std::unique_ptr<FileLock>> acquire(const Url& file);
    // Takes the lock only when it is free now: null while another holds it.
    [[nodiscard]] static Result<std::unique_ptr<FileLock>> tryAcquire(const Url& file);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Only acquire() and tryAcquire() make a lock.
    class Key {
        friend class FileLock;
        Key() = default;
    };
    FileLock(Key, int fd) : fd_(fd) {}

private:
    static Result<std::unique_ptr<FileLock>> take(const Url& file, bool wait);

    int fd_;
};

} // namespace lumora::foundation
