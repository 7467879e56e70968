/*
 * Small file helpers for tests: per-case folders inside the program sandbox, and whole-file binary
 * writes and reads.
 */
#include "testing/TestFiles.h"

#include "testing/TestSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumora::testing {

std::string freshFolder() {
    std::string pattern = TestSandbox::program().path() + "/case-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder.
    return mkdtemp(pattern.data());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads every byte; a missing file gives an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace lumora::testing
