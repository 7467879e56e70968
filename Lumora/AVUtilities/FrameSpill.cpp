#include "AVUtilities/FrameSpill.h"

#include "foundation/SystemErrorText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace lumora {

namespace {

int openUnnamed(const std::string& folder) {
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    // A name the start-up clean-up knows, for a kill before the unlink.
    std::string pattern = folder + "/.frames.spill.XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

// Repeats a partial read or write until `total` bytes have moved; false on
// an error or an early end of file, with its errno value in `error` (EIO for
// an end of file).
template <typename Step> bool transferWhole(size_t total, std::atomic<int>& error, Step step) {
    size_t done = 0;
    while (done < total) {
        ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

} // namespace

foundation::Result<std::unique_ptr<FrameSpill>> FrameSpill::open(const std::string& folder,
                                                                 size_t slotBytes) {
    if (slotBytes == 0)
        return foundation::Error{"FrameSpill", EINVAL, "A scratch file needs slots of some size."};
    // Why the folder asked for failed says more than why the fallback did.
    int fd = -1, why = 0;
    std::string tried = folder;
    if (!folder.empty()) {
        fd = openUnnamed(folder);
        why = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        const char* tmp = std::getenv("TMPDIR");
        std::string fallback = tmp && *tmp ? tmp : "/tmp";
        fd = openUnnamed(fallback);
        if (fd < 0 && why == 0) {
            why = errno;
            tried = fallback;
        }
    }
    if (fd < 0)
        return foundation::Error{"FrameSpill", why,
                                 "No scratch file could be made in " + tried + ": " +
                                     foundation::systemErrorText(why) + "."};
    return std::unique_ptr<FrameSpill>(new FrameSpill(fd, slotBytes));
}

FrameSpill::FrameSpill(int fd, size_t slotBytes) : fd_(fd), slotBytes_(slotBytes) {}

FrameSpill::~FrameSpill() {
    ::close(fd_);
}

bool FrameSpill::write(size_t slot, const uint8_t* bytes) {
    off_t base = off_t(slot * slotBytes_);
    return transferWhole(slotBytes_, lastError_, [&](size_t done) {
        return ::pwrite(fd_, bytes + done, slotBytes_ - done, base + off_t(done));
    });
}

bool FrameSpill::read(size_t slot, uint8_t* bytes) const {
    off_t base = off_t(slot * slotBytes_);
    return transferWhole(slotBytes_, lastError_, [&](size_t done) {
        return ::pread(fd_, bytes + done, slotBytes_ - done, base + off_t(done));
    });
}

} // namespace lumora
