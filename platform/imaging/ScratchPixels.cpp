/*
 * Keeps, per thread, up to four pixel buffers of at least 1 MiB given back by filters. A take is
 * served from a kept buffer of exactly the asked size, or else from the shared storage pool.
 */
#include "imaging/ScratchPixels.h"

#include "gfx/PixelStoragePool.h"

#include <algorithm>
#include <cstring>

namespace lumora::imaging {

namespace {

// Smaller buffers come cheaply from the allocator's own pools.
constexpr std::size_t smallestKept = 1 << 20;
// The most pictures a filter drops within one render.
constexpr std::size_t mostKept = 4;

std::vector<std::vector<std::uint8_t>>& kept() {
    thread_local std::vector<std::vector<std::uint8_t>> buffers;
    return buffers;
}

} // namespace

std::vector<std::uint8_t> ScratchPixels::takeForOverwrite(std::size_t bytes) {
    auto& buffers = kept();
    auto found = std::find_if(buffers.begin(), buffers.end(),
                              [&](const auto& buffer) { return buffer.size() == bytes; });
    if (found == buffers.end())
        return gfx::PixelStoragePool::takeForOverwrite(bytes);
    std::vector<std::uint8_t> buffer = std::move(*found);
    buffers.erase(found);
    return buffer;
}

std::vector<std::uint8_t> ScratchPixels::take(std::size_t bytes) {
    std::vector<std::uint8_t> buffer = takeForOverwrite(bytes);
    // Zeroed here because a reused buffer still holds the last picture's bytes.
    std::memset(buffer.data(), 0, buffer.size());
    return buffer;
}

void ScratchPixels::give(gfx::Image&& image) {
    auto pixels = gfx::Image::releasePixels(std::move(image));
    // A null result or a buffer under 1 MiB is not kept.
    if (!pixels || pixels->size() < smallestKept)
        return;
    auto& buffers = kept();
    if (buffers.size() >= mostKept) {
        // The oldest kept buffer goes back to the shared pool to make room.
        gfx::PixelStoragePool::give(std::move(buffers.front()));
        buffers.erase(buffers.begin());
    }
    buffers.push_back(std::move(*pixels));
}

} // namespace lumora::imaging
