/*
 * Gives each media kind a lower-case name; a value outside the enum also gives "other".
 */
#pragma once

#include <string>

namespace lumora::media {

enum class MediaType { Video, Audio, Subtitle, Other };

inline std::string toString(MediaType type) {
    switch (type) {
    case MediaType::Video:
        return "video";
    case MediaType::Audio:
        return "audio";
    case MediaType::Subtitle:
        return "subtitle";
    case MediaType::Other:
        return "other";
    }
    return "other";
}

} // namespace lumora::media
