#pragma once

#include <string>

namespace lumora::media {

// The largest picture side the app reads: the encoder and the phone-sized
// preview cannot use more, and a larger picture only costs memory.
inline constexpr int maxPictureSide = 8192;

inline bool isUsablePictureSize(int width, int height) {
    return width <= maxPictureSide && height <= maxPictureSide;
}

// One wording wherever a picture is refused for its size.
inline std::string oversizedPictureText(int width, int height) {
    return "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
           ", larger than " + std::to_string(maxPictureSide) + " on a side.";
}

} // namespace lumora::media
