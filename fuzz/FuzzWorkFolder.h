#pragma once

#include "foundation/Url.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Where a fuzz target works: a fresh folder under /tmp, made on first use,
// that also holds the app's data and cache folders (scratch and temporary
// files), removed when the target exits.
class FuzzWorkFolder {
public:
    static const std::filesystem::path& path();
    // The input bytes as a file, the way a picked video reaches the app.
    static lumora::foundation::Url writeInput(const uint8_t* data, size_t size);
};
