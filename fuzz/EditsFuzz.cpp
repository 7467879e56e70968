// Feeds arbitrary bytes, as a picked video file, through the editing tools
// that read it again: the trimmer's export of its first second, and the
// merge of the file with itself.

#include "FuzzWorkFolder.h"
#include "engine/KVVideoManager.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "media/RangeExport.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

using namespace lumora;

namespace {

void trimFirstSecond(const foundation::Url& source) {
    media::RangeExportSettings settings;
    settings.source = source;
    settings.end = media::Time::make(1, 1);
    // A small box keeps each run quick; the reading is what is tried.
    settings.boxWidth = 160;
    settings.boxHeight = 90;
    settings.output = foundation::Url::fileUrl((FuzzWorkFolder::path() / "trimmed.mp4").string());
    (void)media::RangeExport::write(settings);
    std::filesystem::remove(settings.output.path());
}

void mergeWithItself(const foundation::Url& source) {
    auto asset = media::Asset::make(source);
    bool reported = false;
    std::optional<foundation::Url> merged;
    KVVideoManager::shared().mergeVideos({asset, asset}, false,
                                         [&](foundation::Result<foundation::Url> result) {
                                             reported = true;
                                             if (result)
                                                 merged = result.value();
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto url = FuzzWorkFolder::writeInput(data, size);
    trimFirstSecond(url);
    mergeWithItself(url);
    return 0;
}
