/*
 * Lets the steps that write fixed-name working files take turns, through a lock file in the
 * temporary folder. take blocks in FileLock::acquire and wraps the lock in a shared WorkingFiles;
 * whenFree does the same on a global user-initiated queue and hands the turn to the work. The lock
 * goes when release() runs or when the last shared_ptr lets go of the object. release resets it
 * under a mutex, so holders on different threads do not race.
 */
#include "engine/WorkingFiles.h"

#include "foundation/DispatchQueue.h"
#include "foundation/FileLock.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Url.h"

namespace lumora {

namespace {

foundation::Url lockFile() {
    return WorkingFiles::temporaryFile(".working-files.lock");
}

} // namespace

std::shared_ptr<WorkingFiles> WorkingFiles::take(const std::string& step) {
    auto lock = foundation::FileLock::acquire(lockFile());
    if (!lock) {
        foundation::log(step + " runs without taking turns: " + lock.error().description());
        // A null lock gives the step a turn that keeps no one else out.
        return std::make_shared<WorkingFiles>(nullptr);
    }
    return std::make_shared<WorkingFiles>(std::move(lock.value()));
}

void WorkingFiles::whenFree(const std::string& step,
                            std::function<void(std::shared_ptr<WorkingFiles>)> work) {
    // The work runs on that queue's thread, which blocks in take until the lock is free.
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated)
        .async([step, work = std::move(work)] { work(take(step)); });
}

WorkingFiles::WorkingFiles(std::unique_ptr<foundation::FileLock> lock) : lock_(std::move(lock)) {}

WorkingFiles::~WorkingFiles() = default;

void WorkingFiles::release() {
    std::lock_guard guard(mutex_);
    lock_.reset();
}

size_t WorkingFiles::removeStaleFiles() {
    auto& files = foundation::FileManager::defaultManager();
    size_t removed = files.removeStaleWriteBesideFiles(files.configurationDirectory());
    // tryAcquire does not wait: an error or an empty result leaves the temporary folder and
    // Documents alone.
    auto turn = foundation::FileLock::tryAcquire(lockFile());
    if (!turn || !turn.value())
        return removed;
    // The lock is held until this function returns, so no step can start writing in these folders
    // while they are cleaned.
    removed += files.removeStaleWriteBesideFiles(files.documentsDirectory());
    removed += files.removeStaleWriteBesideFiles(files.temporaryDirectory());
    return removed;
}

foundation::Url WorkingFiles::temporaryFile(const std::string& name) {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        name);
}

std::optional<foundation::Url> WorkingFiles::oneOf(const foundation::Url& input,
                                                   const std::vector<foundation::Url>& files) {
    auto& manager = foundation::FileManager::defaultManager();
    // The first match, in the order given, wins.
    for (const auto& file : files)
        if (manager.isSameFile(input, file))
            return file;
    return std::nullopt;
}

} // namespace lumora
