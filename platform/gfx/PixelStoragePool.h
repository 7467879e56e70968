#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::gfx {

class Image;

// Large pixel buffers kept for reuse while a stream of like pictures is
// made (a video filtered frame by frame). Fresh memory for a picture costs
// more than filtering it: the system maps and clears every page, and many
// threads doing so at once queue up behind each other. The pool holds only
// what its users give back, a few buffers at most, and lets go of them all
// when the last user closes.
class PixelStoragePool {
public:
    // While at least one session is open, buffers given back are kept.
    class Session {
    public:
        Session();
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
    };

    // A buffer of `bytes` bytes, all zero.
    static std::vector<std::uint8_t> take(std::size_t bytes);
    // The same with whatever bytes it held, for a caller that writes all of them.
    static std::vector<std::uint8_t> takeForOverwrite(std::size_t bytes);
    // Keeps the buffer for a later take when a session is open.
    static void give(std::vector<std::uint8_t> buffer);
    // The picture's pixels, when nobody else holds them.
    static void give(Image&& image);
};

} // namespace lumora::gfx
