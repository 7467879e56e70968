#pragma once

#include "foundation/Bundle.h"

#include <filesystem>

// The folder the app's bundle reads: LUMORA_RESOURCES, or resources/ beside
// the test program, so the program also runs on its own from the build.
inline std::filesystem::path resourcesFolder() {
    return lumora::foundation::Bundle::main().resourcesDirectory().path();
}
