#pragma once

#include "foundation/Error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

// A scratch file of fixed-size slots for decoded pictures or blocks of
// sound, so a reversal can turn a long stretch around without holding it in
// memory. The file has no name: it disappears when closed, even after a
// crash.
class FrameSpill {
public:
    // In the given folder (the system's temporary folder when that fails);
    // why not when no file can be made.
    [[nodiscard]] static foundation::Result<std::unique_ptr<FrameSpill>>
    open(const std::string& folder, size_t slotBytes);
    ~FrameSpill();
    FrameSpill(const FrameSpill&) = delete;
    FrameSpill& operator=(const FrameSpill&) = delete;

    size_t slotBytes() const { return slotBytes_; }
    bool write(size_t slot, const uint8_t* bytes);
    bool read(size_t slot, uint8_t* bytes) const;
    // Why the last write or read failed (an errno value: a full disk is
    // ENOSPC); 0 before any failure.
    int lastError() const { return lastError_.load(); }

private:
    FrameSpill(int fd, size_t slotBytes);
    int fd_;
    size_t slotBytes_;
    mutable std::atomic<int> lastError_ = 0;
};

} // namespace lumora
