/*
 * Writes a container into a replacement file next to the destination and publishes it only on
 * commit. create opens the muxer output on that file and takes an advisory lock on it. commit
 * closes the output to flush it, then moves or replaces it onto the final path. discard, which the
 * destructor and moves also run, drops the output, deletes any unpublished file and releases the
 * lock. The object can be moved but each file has a single owner.
 */
#include "media/ContainerFile.h"

#include "foundation/FileManager.h"
#include "foundation/Url.h"
#include "media/OutputError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumora::media {

namespace {

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Held while the file is written, so that a start-up clean-up in another
// process leaves a file that is still being written alone.
int lockFile(const std::string& path) {
    // A lock held by someone else, or a failed open, gives -1.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

foundation::Result<ContainerFile>
ContainerFile::create(const std::string& path, const std::string& muxer, ExistingFile existing) {
    if (path.empty())
        return outputError(OutputError::NoFile, "No file to write.");
    // Refuse checks the final path up front; because lstat is used, even a dangling symlink counts
    // as existing.
    if (existing == ExistingFile::Refuse && exists(path))
        return outputError(OutputError::Create, "Could not create \"" + fileName(path) +
                                                    "\": " + std::strerror(EEXIST) + ".");
    auto& files = foundation::FileManager::defaultManager();
    std::string beside = files.replacementUrl(foundation::Url::fileUrl(path)).path();
    // The file beside the destination is always created exclusively, whatever the policy for the
    // final path.
    auto output = createContainerOutput(beside, muxer, ExistingFile::Refuse);
    if (!output)
        return output.error();
    ContainerFile file;
    file.output_ = std::move(output.value());
    file.finalPath_ = path;
    file.writingPath_ = beside;
    file.existing_ = existing;
    // If the lock cannot be taken, the file is still written, with lock_ at -1.
    file.lock_ = lockFile(beside);
    return file;
}

ContainerFile::ContainerFile(ContainerFile&& other) noexcept {
    *this = std::move(other);
}

ContainerFile& ContainerFile::operator=(ContainerFile&& other) noexcept {
    if (this != &other) {
        discard();
        output_ = std::move(other.output_);
        finalPath_ = std::move(other.finalPath_);
        writingPath_ = std::move(other.writingPath_);
        existing_ = other.existing_;
        // Taking the descriptor and clearing the other's path keep the moved-from object's
        // destructor from closing or deleting what this one now owns.
        lock_ = std::exchange(other.lock_, -1);
        other.writingPath_.clear();
    }
    return *this;
}

ContainerFile::~ContainerFile() {
    discard();
}

foundation::Result<void> ContainerFile::commit() {
    if (!output_ || writingPath_.empty())
        return outputError(OutputError::NotWriting, "No file is being written.");
    // The last buffered bytes are written by the close; a full disk shows here.
    int status = 0;
    // Muxers with AVFMT_NOFILE have no byte stream to close.
    if (!(output_->oformat->flags & AVFMT_NOFILE))
        status = avio_closep(&output_->pb);
    output_.reset();
    if (status < 0) {
        discard();
        return outputError(OutputError::Write, "The file \"" + fileName(finalPath_) +
                                                   "\" could not be written (" +
                                                   ffmpeg::errorText(status) + ").");
    }
    auto& files = foundation::FileManager::defaultManager();
    auto from = foundation::Url::fileUrl(writingPath_);
    auto to = foundation::Url::fileUrl(finalPath_);
    auto moved =
        existing_ == ExistingFile::Refuse ? files.moveItem(from, to) : files.replaceItem(to, from);
    if (!moved) {
        discard();
        return outputError(OutputError::Move, moved.error().description());
    }
    // Cleared first, so discard only releases the output and lock and deletes nothing at the old
    // path.
    writingPath_.clear();
    discard();
    return {};
}

void ContainerFile::discard() {
    output_.reset();
    if (!writingPath_.empty())
        ::unlink(writingPath_.c_str());
    writingPath_.clear();
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

} // namespace lumora::media
