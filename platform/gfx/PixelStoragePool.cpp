/*
 * Keeps large pixel buffers in one process-wide list behind a mutex and hands them out again only
 * for an exact size match. A count of open Sessions decides whether give stores a buffer at all,
 * and the last Session to close empties the list. take and takeForOverwrite fall back to a fresh
 * allocation when nothing matches.
 */
#include "gfx/PixelStoragePool.h"

#include "foundation/Immortal.h"
#include "gfx/Image.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace lumora::gfx {

namespace {

// Smaller buffers come cheaply from the allocator's own pools.
constexpr std::size_t smallestKept = 1 << 20;
// A frame in flight on each of eight threads, and its filtered copy.
constexpr std::size_t mostKept = 16;

struct Pool {
    std::mutex mutex;
    int sessions = 0;
    std::vector<std::vector<std::uint8_t>> buffers;
};

// Outlives every thread that gives a buffer back during exit.
Pool& pool() {
    static foundation::Immortal<Pool> shared([] { return Pool{}; });
    return shared.get();
}

// Only an exact size match is reused, so a 1920×1080 ARGB32 frame of 8,294,400 bytes never takes a
// buffer kept for another size. The buffer leaves the list under the lock, so no two threads can
// take it.
std::optional<std::vector<std::uint8_t>> spare(std::size_t bytes) {
    if (bytes < smallestKept)
        return std::nullopt;
    std::lock_guard lock(pool().mutex);
    auto& buffers = pool().buffers;
    auto found = std::find_if(buffers.begin(), buffers.end(),
                              [&](const auto& buffer) { return buffer.size() == bytes; });
    if (found == buffers.end())
        return std::nullopt;
    std::vector<std::uint8_t> buffer = std::move(*found);
    buffers.erase(found);
    return buffer;
}

} // namespace

PixelStoragePool::Session::Session() {
    std::lock_guard lock(pool().mutex);
    ++pool().sessions;
}

PixelStoragePool::Session::~Session() {
    std::vector<std::vector<std::uint8_t>> released;
    {
        std::lock_guard lock(pool().mutex);
        // The list is swapped out under the lock and freed when released goes out of scope, after
        // the lock is gone, so other threads are not blocked while the memory is returned.
        if (--pool().sessions == 0)
            released.swap(pool().buffers);
    }
}

std::vector<std::uint8_t> PixelStoragePool::takeForOverwrite(std::size_t bytes) {
    if (auto buffer = spare(bytes))
        return std::move(*buffer);
    return std::vector<std::uint8_t>(bytes);
}

std::vector<std::uint8_t> PixelStoragePool::take(std::size_t bytes) {
    auto buffer = spare(bytes);
    if (!buffer)
        return std::vector<std::uint8_t>(bytes);
    // A reused buffer still holds its previous picture, so take clears it to keep its all-zero
    // promise.
    std::memset(buffer->data(), 0, buffer->size());
    return std::move(*buffer);
}

void PixelStoragePool::give(std::vector<std::uint8_t> buffer) {
    if (buffer.size() < smallestKept)
        return;
    // This is declared before the lock, so it is destroyed after the lock is released and the
    // evicted buffer is freed outside the mutex.
    std::vector<std::uint8_t> dropped;
    std::lock_guard lock(pool().mutex);
    auto& buffers = pool().buffers;
    if (pool().sessions == 0)
        return;
    // With 16 buffers kept, the oldest one at the front makes room for the newest.
    if (buffers.size() >= mostKept) {
        dropped = std::move(buffers.front());
        buffers.erase(buffers.begin());
    }
    buffers.push_back(std::move(buffer));
}

void PixelStoragePool::give(Image&& image) {
    if (auto pixels = Image::releasePixels(std::move(image)))
        give(std::move(*pixels));
}

} // namespace lumora::gfx
