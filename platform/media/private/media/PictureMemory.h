#pragma once

namespace lumora::media {

// How the memory of decoded pictures goes back to the system. Pictures are
// large and freed on many threads; left to itself the allocator keeps what
// they used in per-thread pools (a freed picture raises the size it still
// pools), so a process that once decoded high-definition video keeps
// hundreds of megabytes after every player and reader is gone.
class PictureMemory {
public:
    // Serves picture-sized blocks straight from the system from now on, so
    // freeing one returns it. Idempotent; media objects call it themselves.
    static void returnLargeBlocksWhenFreed();
    // Hands memory that has been freed but is still held back to the
    // system: for when a heavy user such as a player has gone away.
    static void releaseFreedMemory();
};

} // namespace lumora::media
