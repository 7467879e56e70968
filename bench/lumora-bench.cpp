// lumora-bench: times the app's engines on real files.
//
//   lumora-bench reverse IN OUT        the reversal the app runs on IN
//   lumora-bench reverse-frames IN OUT the frame reversal alone
//
// Prints the wall time and the peak resident memory of the process.

#include "AVUtilities/AVUtilities.h"
#include "foundation/Url.h"
#include "media/Asset.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include <sys/resource.h>

using namespace lumora;

namespace {

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

foundation::Url absoluteFileUrl(const char* path)
{
    return foundation::Url::fileUrl(std::filesystem::absolute(path).lexically_normal().string());
}

// The frame reversal, waiting for its completion.
bool reverseFrames(const foundation::Url& in, const foundation::Url& out)
{
    std::promise<bool> done;
    AVUtilities::reverseFrames(media::Asset::make(in), out, [&done](std::shared_ptr<media::Asset> asset) { done.set_value(asset != nullptr); });
    return done.get_future().get();
}

int usage()
{
    std::fprintf(stderr, "usage: lumora-bench reverse IN OUT\n       lumora-bench reverse-frames IN OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    std::string command = argv[1];
    foundation::Url in = absoluteFileUrl(argv[2]);
    foundation::Url out = absoluteFileUrl(argv[3]);
    std::filesystem::remove(out.path());

    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (command == "reverse-frames" || command == "reverse")
        ok = reverseFrames(in, out);
    else
        return usage();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %s wall %.2f s, peak memory %.0f MB\n", command.c_str(), ok ? "ok" : "FAILED", seconds, peakMegabytes());
    return ok ? 0 : 1;
}
