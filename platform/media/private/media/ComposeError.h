#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.compose" domain: rendering a video composition.
enum class ComposeError { Read = 1, OutOfMemory = 2 };

inline foundation::Error composeError(ComposeError code, std::string message) {
    return {"media.compose", int(code), std::move(message)};
}

} // namespace lumora::media
