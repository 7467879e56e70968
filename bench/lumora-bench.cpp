// lumora-bench: times the app's engines on real files.
//
//   lumora-bench reverse IN OUT        the reversal the app runs on IN
//   lumora-bench reverse-frames IN OUT the frame reversal alone
//   lumora-bench transcode IN OUT      a plain forward transcode through our
//                                      reader and writer at the reversal's
//                                      preset and video bit rate (with AAC
//                                      sound): the reversal's yardstick
//   lumora-bench merge OUT IN...       the clip merge, as the clip arranger
//                                      runs it (in order, not animated)
//
// Prints the wall time and the peak resident memory of the process.

#include "AVUtilities/AVUtilities.h"
#include "engine/KVVideoManager.h"
#include "engine/Recombination.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "kits/VideoTrimExport.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "media/ExportSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

// One source track read and appended to one writer input.
struct TranscodeTrack {
    std::shared_ptr<media::AssetReaderTrackOutput> output;
    std::shared_ptr<media::AssetWriterInput> input;
    std::shared_ptr<media::SampleBuffer> pending;
    bool ended = false;
};

// Decodes the last video track and the first audio track and writes them
// again, as the frame reversal writes its pictures: the same writer
// settings, the source's video data rate, pictures in presentation order.
bool transcode(const foundation::Url& in, const foundation::Url& out)
{
    auto asset = media::Asset::make(in);
    auto videoTracks = asset->tracks(media::MediaType::Video);
    auto reader = media::AssetReader::make(asset);
    auto writer = media::AssetWriter::make(out, media::FileType::QuickTimeMovie);
    if (videoTracks.empty() || !reader || !writer)
        return false;
    std::vector<TranscodeTrack> tracks;
    auto video = videoTracks.back();
    media::VideoOutputSettings pictures;
    pictures.width = video->naturalSize().width;
    pictures.height = video->naturalSize().height;
    if (video->estimatedDataRate() > 0)
        pictures.averageBitRate = video->estimatedDataRate();
    tracks.push_back({media::AssetReaderTrackOutput::make(video, media::ReaderOutputSettings{}),
        media::AssetWriterInput::makeVideo(pictures), nullptr, false});
    tracks.back().input->setTransform(video->preferredTransform());
    auto audioTracks = asset->tracks(media::MediaType::Audio);
    if (!audioTracks.empty()) {
        auto audio = audioTracks.front();
        media::ReaderOutputSettings pcm;
        pcm.sampleRate = audio->sampleRate();
        pcm.channelCount = audio->channelCount();
        media::AudioOutputSettings sound;
        sound.sampleRate = audio->sampleRate();
        sound.channelCount = audio->channelCount();
        tracks.push_back({media::AssetReaderTrackOutput::make(audio, pcm), media::AssetWriterInput::makeAudio(sound), nullptr, false});
    }
    for (auto& track : tracks) {
        reader.value()->addOutput(track.output);
        writer.value()->addInput(track.input);
    }
    if (!reader.value()->startReading() || !writer.value()->startWriting())
        return false;
    writer.value()->startSession(video->timeRange().start);
    while (true) {
        // The earliest pending sample of all tracks goes next.
        TranscodeTrack* next = nullptr;
        for (auto& track : tracks) {
            if (!track.pending && !track.ended) {
                track.pending = track.output->copyNextSampleBuffer();
                track.ended = !track.pending;
                if (track.ended)
                    track.input->markAsFinished();
            }
            if (track.pending && (!next || track.pending->presentationTimeStamp() < next->pending->presentationTimeStamp()))
                next = &track;
        }
        if (!next)
            break;
        if (!next->input->waitUntilReadyForMoreMediaData() || !next->input->appendSampleBuffer(next->pending))
            return false;
        next->pending.reset();
    }
    std::promise<bool> done;
    writer.value()->finishWriting([&done, w = writer.value()] { done.set_value(w->status() == media::AssetWriter::Status::Completed); });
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
    (void)files.removeItem(outputVideo);
    auto asset = media::Asset::make(in);
    if (asset->tracks(media::MediaType::Audio).empty()) {
        if (!reverseFrames(in, outputVideo))
            return false;
        return files.moveItem(outputVideo, out).ok();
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
        (void)files.removeItem(outputVideo);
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
    return merged && files.moveItem(*merged, out).ok();
}

// The merge completes on the main queue, so the main loop runs meanwhile.
// Returns the merged movie's length in seconds, or nothing when it failed.
std::optional<double> mergeClips(const foundation::Url& out, const std::vector<foundation::Url>& inputs)
{
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (const auto& input : inputs)
        clips.push_back(media::Asset::make(input));
    bool done = false;
    std::optional<foundation::Url> result;
    std::optional<foundation::Error> error;
    KVVideoManager::shared().mergeVideos(clips, false,
        [&](std::optional<foundation::Url> url, std::optional<foundation::Error> failure) {
            done = true;
            result = url;
            error = failure;
        });
    while (!done) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!result || error) {
        std::fprintf(stderr, "merge failed: %s\n", foundation::describe(error).c_str());
        return std::nullopt;
    }
    std::error_code copyError;
    std::filesystem::copy_file(result->path(), out.path(), std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        std::fprintf(stderr, "could not copy the movie to %s: %s\n", out.path().c_str(), copyError.message().c_str());
        return std::nullopt;
    }
    return media::Asset::make(out)->duration().seconds();
}

int usage()
{
    std::fprintf(stderr,
        "usage: lumora-bench reverse IN OUT\n"
        "       lumora-bench reverse-frames IN OUT\n"
        "       lumora-bench transcode IN OUT\n"
        "       lumora-bench merge OUT IN...\n");
    return 2;
}

int runMerge(int argc, char** argv)
{
    foundation::Url out = absoluteFileUrl(argv[2]);
    std::vector<foundation::Url> inputs;
    for (int i = 3; i < argc; ++i)
        inputs.push_back(absoluteFileUrl(argv[i]));
    std::filesystem::remove(out.path());
    auto start = std::chrono::steady_clock::now();
    auto length = mergeClips(out, inputs);
    double seconds = since(start);
    if (!length)
        return 1;
    std::printf("merge: %zu clips, movie %.2f s, wall %.2f s (%.2fx real time), peak memory %.0f MB\n",
        inputs.size(), *length, seconds, seconds > 0 ? *length / seconds : 0.0, peakMegabytes());
    return 0;
}

// lumora-bench trim IN START END OUT: the trimmer's export of START to END
// seconds of IN at 960x540.
int runTrim(int argc, char** argv)
{
    if (argc != 6)
        return usage();
    kits::VideoTrimRequest request;
    request.source = absoluteFileUrl(argv[2]);
    request.start = media::Time::makeWithSeconds(std::atof(argv[3]), 600);
    request.end = media::Time::makeWithSeconds(std::atof(argv[4]), 600);
    request.output = absoluteFileUrl(argv[5]);
    std::filesystem::remove(request.output.path());
    auto start = std::chrono::steady_clock::now();
    auto result = kits::exportTrimmedVideo(request);
    double seconds = since(start);
    double length = (request.end - request.start).seconds();
    if (!result)
        std::fprintf(stderr, "trim: %s\n", result.error().description().c_str());
    std::printf("trim: %s %.2f s of video, wall %.2f s (%.2fx real time), peak memory %.0f MB\n",
        result ? "ok" : "FAILED", length, seconds, seconds > 0 ? length / seconds : 0.0, peakMegabytes());
    return result ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "merge") == 0)
        return runMerge(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "trim") == 0)
        return runTrim(argc, argv);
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
    else if (command == "transcode")
        ok = transcode(in, out);
    else
        return usage();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %s wall %.2f s, peak memory %.0f MB\n", command.c_str(), ok ? "ok" : "FAILED", seconds, peakMegabytes());
    return ok ? 0 : 1;
}
