// Feeds arbitrary bytes, as a picked video file, through the editing tools
// that read it again: the trimmer's export of its first second, and the
// merge of the file with itself.

#include "engine/KVVideoManager.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "media/RangeExport.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace lumora;

namespace {

std::filesystem::path& workFolder() {
    static std::filesystem::path folder;
    return folder;
}

void trimFirstSecond(const foundation::Url& source) {
    media::RangeExportSettings settings;
    settings.source = source;
    settings.end = media::Time::make(1, 1);
    // A small box keeps each run quick; the reading is what is tried.
    settings.boxWidth = 160;
    settings.boxHeight = 90;
    settings.output = foundation::Url::fileUrl((workFolder() / "trimmed.mp4").string());
    (void)media::RangeExport::write(settings);
    std::filesystem::remove(settings.output.path());
}

void mergeWithItself(const foundation::Url& source) {
    auto asset = media::Asset::make(source);
    bool reported = false;
    std::optional<foundation::Url> merged;
    KVVideoManager::shared().mergeVideos(
        {asset, asset}, false,
        [&](std::optional<foundation::Url> url, std::optional<foundation::Error>) {
            reported = true;
            merged = url;
        });
    // A merge that never reports is a fault as much as a crash.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reported) {
        if (std::chrono::steady_clock::now() > deadline)
            std::abort();
        foundation::RunLoop::main().runOnce(0.002);
    }
    if (merged)
        std::filesystem::remove(merged->path());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/lumora-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    workFolder() = pattern;
    // The merge writes into the app's temporary folder, under the cache.
    ::setenv("XDG_CACHE_HOME", pattern, 1);
    ::setenv("XDG_DATA_HOME", pattern, 1);
    std::atexit([] { std::filesystem::remove_all(workFolder()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto path = workFolder() / "input.mov";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    auto url = foundation::Url::fileUrl(path.string());
    trimFirstSecond(url);
    mergeWithItself(url);
    return 0;
}
