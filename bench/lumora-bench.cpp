// lumora-bench: times the app's engines on real files.
//
//   lumora-bench reverse IN OUT        the reversal the app runs on IN
//   lumora-bench reverse-frames IN OUT the frame reversal alone
//
// Prints the wall time and the peak resident memory of the process.

#include "AVUtilities/AVUtilities.h"
#include "engine/Recombination.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "media/ExportSession.h"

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

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the app runs to reverse a video: with sound, the soundtrack is
// exported to "out.m4a", its samples reversed, the pictures reversed to
// "outputvideo.mp4" and both recombined into "newVideo.mp4"; without sound
// the reversed pictures are the result.
bool reverseVideo(const foundation::Url& in, const foundation::Url& out)
{
    auto& files = foundation::FileManager::defaultManager();
    auto outputVideo = foundation::Url::fileUrl(files.temporaryDirectory().path() + "outputvideo.mp4");
    files.removeItem(outputVideo);
    auto asset = media::Asset::make(in);
    if (asset->tracks(media::MediaType::Audio).empty()) {
        if (!reverseFrames(in, outputVideo))
            return false;
        return !files.moveItem(outputVideo, out);
    }

    auto start = std::chrono::steady_clock::now();
    std::promise<std::optional<foundation::Url>> result;
    auto fail = [&result] { result.set_value(std::nullopt); };
    auto session = exportSoundtrack(in, [&](std::shared_ptr<media::ExportSession> session) {
        auto soundtrack = exportedSoundtrack(*session);
        std::printf("  soundtrack export  %.2f s\n", since(start));
        if (!soundtrack)
            return fail();
        auto reversedSound = reverseAudio(*soundtrack);
        std::printf("  sample reversal    %.2f s\n", since(start));
        if (!reversedSound)
            return fail();
        files.removeItem(outputVideo);
        AVUtilities::reverseFrames(media::Asset::make(in), outputVideo, [&, reversedSound](std::shared_ptr<media::Asset> reversed) {
            std::printf("  frame reversal     %.2f s\n", since(start));
            if (!reversed)
                return fail();
            mergeVideoAndAudio(outputVideo, *reversedSound, false, [&](std::optional<foundation::Error>, std::optional<foundation::Url> merged) {
                std::printf("  recombination      %.2f s\n", since(start));
                result.set_value(merged);
            });
        });
    });
    if (!session)
        return false;
    auto merged = result.get_future().get();
    return merged && !files.moveItem(*merged, out);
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
    if (command == "reverse-frames")
        ok = reverseFrames(in, out);
    else if (command == "reverse")
        ok = reverseVideo(in, out);
    else
        return usage();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %s wall %.2f s, peak memory %.0f MB\n", command.c_str(), ok ? "ok" : "FAILED", seconds, peakMegabytes());
    return ok ? 0 : 1;
}
