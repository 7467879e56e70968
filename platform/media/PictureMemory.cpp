#include "media/PictureMemory.h"

#include <malloc.h>
#include <mutex>

namespace lumora::media {

namespace {

// Below one 720p luma plane; every picture plane of HD video lies above.
constexpr int largeBlockBytes = 512 * 1024;

} // namespace

void PictureMemory::returnLargeBlocksWhenFreed() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
        // The trim threshold may have grown with earlier frees; pools keep
        // less than this at their top.
        mallopt(M_TRIM_THRESHOLD, 2 * largeBlockBytes);
    });
}

void PictureMemory::releaseFreedMemory() {
    malloc_trim(0);
}

} // namespace lumora::media
