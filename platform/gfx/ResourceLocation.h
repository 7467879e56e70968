#pragma once

#include <filesystem>

namespace lumora::gfx {

// The app's resources folder: $LUMORA_RESOURCES, else resources/ beside the
// executable.
class ResourceLocation {
public:
    static std::filesystem::path directory();
};

} // namespace lumora::gfx
