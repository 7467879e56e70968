#pragma once

#include "foundation/Url.h"

#include <optional>

namespace lumora {

// Kept from an earlier design; nothing creates one.
class HelperClass {
public:
    std::optional<foundation::Url> mutableVideoURL;
};

} // namespace lumora
