#pragma once

#include "foundation/Url.h"

#include <optional>

namespace lumora {

// Part of the app module as it ships, though no screen or engine creates one.
class HelperClass {
public:
    std::optional<foundation::Url> mutableVideoURL;
};

} // namespace lumora
