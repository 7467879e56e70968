/*
 * Makes one scratch folder per fuzz process on the first call to path(), points the XDG cache and
 * data variables at it so the app's folders land inside, and removes it at exit; writeInput()
 * overwrites a single "input" file there on every run.
 */
#include "FuzzWorkFolder.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Plain characters, so the removal at exit never meets a destroyed path.
char made[] = "/tmp/lumora-fuzz-XXXXXX";

} // namespace

const std::filesystem::path& FuzzWorkFolder::path() {
    static const std::filesystem::path folder = [] {
        if (!::mkdtemp(made))
            std::abort();
        ::setenv("XDG_CACHE_HOME", made, 1);
        ::setenv("XDG_DATA_HOME", made, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return std::filesystem::path(made);
    }();
    return folder;
}

lumora::foundation::Url FuzzWorkFolder::writeInput(const uint8_t* data, size_t size) {
    auto input = path() / "input";
    {
        // The inner scope closes the stream, flushing the bytes, before the URL is handed out.
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    return lumora::foundation::Url::fileUrl(input.string());
}
