// lumora-bench-merge OUT IN...: merges the clips as the clip arranger does
// (in order, not animated) and copies the movie to OUT. Prints the wall
// time, the movie's length and the peak resident memory of the process.

#include "engine/KVVideoManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "media/Asset.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <sys/resource.h>

using namespace lumora;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is read as kilobytes, so 2048 becomes 2.0 MB; it is the peak of the whole process
    // so far.
    return double(usage.ru_maxrss) / 1024.0;
}

foundation::Url absoluteFileUrl(const char* path)
{
    // The path is made absolute and normalized before becoming a file URL, so "a/../b.mp4" run
    // from /tmp becomes /tmp/b.mp4.
    return foundation::Url::fileUrl(std::filesystem::absolute(path).lexically_normal().string());
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks wrong usage, while 1 marks a failed merge or copy.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT IN...\n", argv[0]);
        return 2;
    }
    foundation::Url out = absoluteFileUrl(argv[1]);
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (int i = 2; i < argc; ++i)
        clips.push_back(media::Asset::make(absoluteFileUrl(argv[i])));

    auto start = std::chrono::steady_clock::now();
    bool done = false;
    std::optional<foundation::Url> result;
    std::optional<foundation::Error> error;
    KVVideoManager::shared().mergeVideos(clips, false,
        [&](std::optional<foundation::Url> url, std::optional<foundation::Error> failure) {
            // The callback writes into main's locals by reference, which is fine because main
            // waits here until done is set.
            done = true;
            result = url;
            error = failure;
        });
    // The main run loop is pumped until the callback sets done, with no timeout; the 2 ms sleep
    // keeps the wait from spinning.
    while (!done) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Only the merge is timed, not the copy that follows.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A missing URL counts as a failure even if no error was given.
    if (!result || error) {
        std::fprintf(stderr, "merge failed: %s\n", foundation::describe(error).c_str());
        return 1;
    }
    auto& files = foundation::FileManager::defaultManager();
    files.removeItem(out);
    std::error_code copyError;
    std::filesystem::copy_file(result->path(), out.path(), std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        std::fprintf(stderr, "could not copy the movie to %s: %s\n", out.path().c_str(), copyError.message().c_str());
        return 1;
    }
    // The length is read back from the copied file, so a 30 s movie merged in 10 s prints 3.00x.
    double length = media::Asset::make(out)->duration().seconds();
    std::printf("merge: %zu clips, movie %.2f s, wall %.2f s (%.2fx real time), peak memory %.0f MB\n", clips.size(),
        length, seconds, seconds > 0 ? length / seconds : 0.0, peakMegabytes());
    return 0;
}
