/*
 * Finds the resources folder: a non-empty LUMORA_RESOURCES, else resources beside the executable
 * found through /proc/self/exe, else a relative resources path.
 */
#include "gfx/ResourceLocation.h"

#include <cstdlib>

namespace lumora::gfx {

std::filesystem::path ResourceLocation::directory() {
    if (const char* env = std::getenv("LUMORA_RESOURCES"); env && *env)
        return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("resources") : exe.parent_path() / "resources";
}

} // namespace lumora::gfx
