#pragma once

namespace lumora::media {

// The largest picture side the app reads: the encoder and the phone-sized
// preview cannot use more, and a larger picture only costs memory.
inline constexpr int maxPictureSide = 8192;

inline bool isUsablePictureSize(int width, int height) {
    return width <= maxPictureSide && height <= maxPictureSide;
}

} // namespace lumora::media
