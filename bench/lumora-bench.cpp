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
//   lumora-bench filters IN [SHEET]    every filter of the filter strip on the
//                                      picture IN (a file or a resource name),
//                                      ms per frame; SHEET: a PNG of them all
//     [--copy CLIP]                    and the wall and CPU time of the
//                                      editor's filtered copy of CLIP for each
//     [--only NAME,NAME...]            those filters alone
//   lumora-bench segment-photo IN      the person mask of the picture IN (a
//                                      file or a resource name): ms of the
//                                      network pass and of the whole mask,
//                                      then the whole cut-out at full size
//                                      (mask + compose) and as the photo
//                                      tool makes it (redraw for its area,
//                                      mask, compose)
//   lumora-bench segment IN OUT BACKGROUND
//                                      the person of the video IN over the
//                                      picture BACKGROUND (a file or a
//                                      resource name) into OUT: ms per frame
//                                      of the network and of the whole frame
//                                      step, CPU time per frame, real-time
//                                      factor and the load average
//   lumora-bench burn-in IN            the watermark processor laying a
//                                      half-transparent picture over every
//                                      frame of IN, as the editor's share does
//
// Prints the wall time and the peak resident memory of the process.

#include "AVUtilities/AVUtilities.h"
#include "common/NameTables.h"
#include "editor/FilterPictures.h"
#include "engine/KVVideoManager.h"
#include "engine/ReversalEngine.h"
#include "engine/WorkingFiles.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "gfx/GraphicsContext.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "tools/HelperMethods.h"
#include "tools/PhotoBGRemoverController.h"
#include "vision/PersonSegmentation.h"
#include "vision/SegmentationNetwork.h"
#include "vision/VideoBackgroundReplacement.h"
#include "vision/VideoTrimExport.h"
#include "vision/VideoWatermarkProcessor.h"
#include "vision/WatermarkElement.h"
#include "vision/WatermarkMediaItem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace lumora;

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Seconds of CPU (user and system, every thread) the process has used.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The one-minute load average: wall times mean little without it.
double loadAverage() {
    double loads[1] = {0};
    return getloadavg(loads, 1) == 1 ? loads[0] : -1;
}

foundation::Url absoluteFileUrl(const char* path) {
    return foundation::Url::fileUrl(std::filesystem::absolute(path).lexically_normal().string());
}

// Whether two paths name one file, also through links or another spelling.
bool sameFile(const foundation::Url& a, const foundation::Url& b) {
    return foundation::FileManager::defaultManager().isSameFile(a, b);
}

// Refuses an input that is one of the app's working files the mode
// replaces with its result, which the bench then takes away to OUT: the
// input would be gone.
bool refuseWorkingFiles(const std::vector<foundation::Url>& inputs, const char* mode,
                        const std::vector<foundation::Url>& replaced) {
    for (const auto& input : inputs)
        if (auto own = WorkingFiles::oneOf(input, replaced)) {
            std::fprintf(stderr, "lumora-bench: %s is %s, a working file the %s replaces\n",
                         input.path().c_str(), own->lastPathComponent().c_str(), mode);
            return true;
        }
    return false;
}

// Where a mode writes its result: a hidden file beside OUT, so that OUT
// only ever holds a complete result and an old OUT stays until then.
struct OutputFile {
    foundation::Url final;
    foundation::Url beside;
};

// Refuses an output that is one of the inputs (writing it would destroy
// the input before it is read).
std::optional<OutputFile> claimOutput(const char* path,
                                      const std::vector<foundation::Url>& inputs) {
    foundation::Url out = absoluteFileUrl(path);
    for (const auto& input : inputs)
        if (sameFile(out, input)) {
            std::fprintf(stderr, "lumora-bench: the output %s is the input %s\n",
                         out.path().c_str(), input.path().c_str());
            return std::nullopt;
        }
    // What killed runs left: beside OUT (only the names written for it), and
    // in the app's folders, whose engines the bench runs.
    auto& files = foundation::FileManager::defaultManager();
    (void)files.removeStaleWriteBesideFiles(out.deletingLastPathComponent(),
                                            out.lastPathComponent());
    (void)WorkingFiles::removeStaleFiles();
    return OutputFile{out, files.replacementUrl(out)};
}

// Gives a complete result its name, or removes what a failed run left.
bool deliverOutput(const OutputFile& output, bool written) {
    auto& files = foundation::FileManager::defaultManager();
    std::error_code error;
    auto size = std::filesystem::file_size(output.beside.path(), error);
    if (written && (error || size == 0)) {
        std::fprintf(stderr, "lumora-bench: nothing was written for %s\n",
                     output.final.path().c_str());
        written = false;
    }
    if (written) {
        auto moved = files.replaceItem(output.final, output.beside);
        if (moved)
            return true;
        std::fprintf(stderr, "lumora-bench: could not move the result to %s: %s\n",
                     output.final.path().c_str(), moved.error().description().c_str());
    }
    std::filesystem::remove(output.beside.path(), error);
    return false;
}

// The frame reversal, waiting for its completion.
bool reverseFrames(const foundation::Url& in, const foundation::Url& out) {
    std::promise<bool> done;
    AVUtilities::reverseFrames(media::Asset::make(in), out, [&done](AVUtilities::Outcome reversed) {
        if (!reversed)
            std::fprintf(stderr, "reverse-frames: %s\n", reversed.error().description().c_str());
        done.set_value(reversed.ok());
    });
    return done.get_future().get();
}

// One source track read and appended to one writer input.
struct TranscodeTrack {
    std::shared_ptr<media::AssetReaderTrackOutput> output;
    std::shared_ptr<media::AssetWriterInput> input;
    std::shared_ptr<media::SampleBuffer> pending;
    bool ended = false;
};

// Why a step of the transcode failed: the object's own error when it has
// one, otherwise what the step was.
foundation::Error transcodeFailure(const std::string& step,
                                   const std::optional<foundation::Error>& reason) {
    return foundation::Error{"bench", 1, reason ? step + ": " + reason->description() : step};
}

// Decodes the last video track and the first audio track and writes them
// again, as the frame reversal writes its pictures: the same writer
// settings, the source's video data rate, pictures in presentation order.
foundation::Result<void> transcode(const foundation::Url& in, const foundation::Url& out) {
    auto asset = media::Asset::make(in);
    auto videoTracks = asset->tracks(media::MediaType::Video);
    if (videoTracks.empty())
        return transcodeFailure("no video track to transcode in " + in.path(), asset->error());
    auto reader = media::AssetReader::make(asset);
    if (!reader)
        return reader.error();
    auto writer = media::AssetWriter::make(out, media::FileType::QuickTimeMovie);
    if (!writer)
        return writer.error();
    std::vector<TranscodeTrack> tracks;
    auto video = videoTracks.back();
    media::VideoOutputSettings pictures;
    pictures.width = video->naturalSize().width;
    pictures.height = video->naturalSize().height;
    if (video->estimatedDataRate() > 0)
        pictures.averageBitRate = video->estimatedDataRate();
    // In the track's own range, as the frame reversal passes pictures on.
    media::ReaderOutputSettings decoded;
    decoded.pixelFormat = media::nv12Format(video->hasFullRangePictures());
    pictures.pixelFormat = decoded.pixelFormat;
    tracks.push_back({media::AssetReaderTrackOutput::make(video, decoded),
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
        tracks.push_back({media::AssetReaderTrackOutput::make(audio, pcm),
                          media::AssetWriterInput::makeAudio(sound), nullptr, false});
    }
    for (auto& track : tracks) {
        reader.value()->addOutput(track.output);
        writer.value()->addInput(track.input);
    }
    if (!reader.value()->startReading())
        return transcodeFailure("the reading could not start", reader.value()->error());
    if (!writer.value()->startWriting())
        return transcodeFailure("the writing could not start", writer.value()->error());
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
            if (track.pending && (!next || track.pending->presentationTimeStamp() <
                                               next->pending->presentationTimeStamp()))
                next = &track;
        }
        if (!next)
            break;
        if (!next->input->waitUntilReadyForMoreMediaData() ||
            !next->input->appendSampleBuffer(next->pending))
            return transcodeFailure("the writer took no more", writer.value()->error());
        next->pending.reset();
    }
    if (auto failed = reader.value()->error())
        return transcodeFailure("the reading stopped", failed);
    std::promise<foundation::Result<void>> done;
    writer.value()->finishWriting([&done, w = writer.value()] {
        if (w->status() == media::AssetWriter::Status::Completed)
            done.set_value(foundation::Result<void>());
        else
            done.set_value(transcodeFailure("the movie could not be finished", w->error()));
    });
    return done.get_future().get();
}

// For work that reports on the main queue (or is waited for beside it).
void runMainQueueUntil(const std::function<bool()>& finished) {
    while (!finished())
        foundation::RunLoop::main().runOnce(0.002);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves an engine's result to where the mode writes it, saying why not.
bool moveResult(const foundation::Url& result, const foundation::Url& to) {
    auto moved = foundation::FileManager::defaultManager().moveItem(result, to);
    if (!moved)
        std::fprintf(stderr, "%s\n", moved.error().description().c_str());
    return moved.ok();
}

// The reversal the app runs (its engine, reporting on the main queue, so
// the main loop runs meanwhile); the result is moved to `out`.
bool reverseVideo(const foundation::Url& in, const foundation::Url& out) {
    auto& files = foundation::FileManager::defaultManager();
    if (refuseWorkingFiles({in}, "reversal",
                           {WorkingFiles::temporaryFile("outputvideo.mp4"),
                            files.documentsDirectory().appendingPathComponent("newVideo.mp4")}))
        return false;
    // The result is moved inside the completion, while the run still holds
    // the working files: a run in another process may replace it after.
    std::optional<bool> moved;
    ReversalEngine::reverse(in, [&moved, &out](foundation::Result<foundation::Url> done) {
        if (!done) {
            std::fprintf(stderr, "%s\n", done.error().description().c_str());
            moved = false;
            return;
        }
        moved = moveResult(done.value(), out);
    });
    runMainQueueUntil([&moved] { return moved.has_value(); });
    return *moved;
}

// The merge completes on the main queue, so the main loop runs meanwhile.
// Returns the merged movie's length in seconds, or nothing when it failed.
std::optional<double> mergeClips(const foundation::Url& out,
                                 const std::vector<foundation::Url>& inputs) {
    // As the clip arranger does: a clip without a readable picture is named
    // rather than dropped silently by the engine.
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (const auto& input : inputs) {
        auto clip = media::Asset::make(input);
        if (clip->tracks(media::MediaType::Video).empty())
            std::fprintf(stderr, "merge: left out %s: no readable picture%s\n",
                         input.path().c_str(),
                         clip->error() ? (" (" + clip->error()->description() + ")").c_str() : "");
        else
            clips.push_back(std::move(clip));
    }
    if (clips.empty()) {
        std::fprintf(stderr, "merge failed: none of the clips could be read\n");
        return std::nullopt;
    }
    bool done = false;
    foundation::Result<foundation::Url> result = foundation::Error{"bench", 0, "no report"};
    KVVideoManager::shared().mergeVideos(clips, false,
                                         [&](foundation::Result<foundation::Url> merged) {
                                             done = true;
                                             result = std::move(merged);
                                         });
    runMainQueueUntil([&done] { return bool(done); });
    if (!result) {
        std::fprintf(stderr, "merge failed: %s\n", result.error().description().c_str());
        return std::nullopt;
    }
    if (auto moved = foundation::FileManager::defaultManager().moveItem(result.value(), out);
        !moved) {
        std::fprintf(stderr, "%s\n", moved.error().description().c_str());
        return std::nullopt;
    }
    return media::Asset::make(out)->duration().seconds();
}

int usage() {
    std::fprintf(stderr, "usage: lumora-bench reverse IN OUT\n"
                         "       lumora-bench reverse-frames IN OUT\n"
                         "       lumora-bench transcode IN OUT\n"
                         "       lumora-bench merge OUT IN...\n"
                         "       lumora-bench filters IN [SHEET.png] [--copy CLIP] [--only NAMES]\n"
                         "       lumora-bench trim IN START END OUT\n"
                         "       lumora-bench segment-photo IN\n"
                         "       lumora-bench segment IN OUT BACKGROUND\n"
                         "       lumora-bench burn-in IN\n"
                         "       lumora-bench held-range IN\n");
    return 2;
}

int runMerge(int argc, char** argv) {
    std::vector<foundation::Url> inputs;
    for (int i = 3; i < argc; ++i)
        inputs.push_back(absoluteFileUrl(argv[i]));
    auto out = claimOutput(argv[2], inputs);
    if (!out ||
        refuseWorkingFiles(inputs, "merge", {WorkingFiles::temporaryFile("mergedVideo.mp4")}))
        return 1;
    auto start = std::chrono::steady_clock::now();
    auto length = mergeClips(out->beside, inputs);
    double seconds = since(start);
    if (!deliverOutput(*out, length.has_value()))
        return 1;
    std::printf(
        "merge: %zu clips, movie %.2f s, wall %.2f s (%.2fx real time), peak memory %.0f MB\n",
        inputs.size(), *length, seconds, seconds > 0 ? *length / seconds : 0.0, peakMegabytes());
    return 0;
}

// lumora-bench trim IN START END OUT: the trimmer's export of START to END
// seconds of IN (counted from its first picture) at 960x540.
int runTrim(int argc, char** argv) {
    if (argc != 6)
        return usage();
    vision::VideoTrimRequest request;
    request.source = absoluteFileUrl(argv[2]);
    request.start = media::Time::makeWithSeconds(std::atof(argv[3]), 600);
    request.end = media::Time::makeWithSeconds(std::atof(argv[4]), 600);
    auto out = claimOutput(argv[5], {request.source});
    if (!out)
        return 1;
    request.output = out->beside;
    double cpuBefore = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    auto result = vision::exportTrimmedVideo(request);
    double seconds = since(start);
    double cpu = cpuSeconds() - cpuBefore;
    double length = (request.end - request.start).seconds();
    if (!result)
        std::fprintf(stderr, "trim: %s\n", result.error().description().c_str());
    bool ok = deliverOutput(*out, result.ok());
    std::printf("trim: %s %.2f s of video, wall %.2f s (%.2fx real time), cpu %.2f s "
                "(user+sys), load %.1f, peak memory %.0f MB\n",
                ok ? "ok" : "FAILED", length, seconds, seconds > 0 ? length / seconds : 0.0, cpu,
                loadAverage(), peakMegabytes());
    return ok ? 0 : 1;
}

// The picture stretched to a frame size, as the compositor hands frames.
gfx::Image frameOf(const gfx::Image& picture, int width, int height) {
    auto context =
        gfx::GraphicsContext::imageContext(gfx::Size{double(width), double(height)}, true, 1);
    context->drawImage(picture, gfx::Rect(0, 0, width, height));
    return context->makeImage();
}

// Milliseconds per frame of the filter as the video frame handler runs it:
// a fresh filter, the frame clamped to its extent, one render.
double filterMilliseconds(const std::string& name, const gfx::Image& frame, int threads,
                          int frames) {
    imaging::Context context(imaging::RenderSettings{threads});
    std::chrono::steady_clock::time_point start;
    // The first frame, untimed, pays for the first touch of fresh memory.
    for (int i = -1; i < frames; ++i) {
        if (i == 0)
            start = std::chrono::steady_clock::now();
        auto filter = imaging::Filter::make(name);
        filter->setInputImage(imaging::Picture::fromImage(frame).clampedToExtent());
        if (!context.render(*filter->outputImage()))
            return -1;
    }
    return since(start) * 1000.0 / frames;
}

// Every row of the filter strip applied to the picture, labelled, five to a row.
bool writeContactSheet(const gfx::Image& picture, const std::string& path) {
    const auto& names = filterNames();
    const double cell = 240, label = 26, gap = 8;
    const int columns = 5;
    int rows = int(names.size() + columns - 1) / columns;
    gfx::Size size{columns * (cell + gap) + gap, rows * (cell + label + gap) + gap};
    auto sheet = gfx::GraphicsContext::imageContext(size, true, 1);
    sheet->setFillColor(gfx::Color::white());
    sheet->fillRect(gfx::Rect(0, 0, size.width, size.height));
    gfx::TextStyle style;
    style.font = gfx::Font::system(15);
    style.alignment = gfx::TextAlignment::Center;
    for (size_t row = 0; row < names.size(); ++row) {
        double x = gap + double(row % columns) * (cell + gap);
        double y = gap + double(row / columns) * (cell + label + gap);
        gfx::Image shown = picture;
        if (auto filter = imaging::Filter::make(names[row])) {
            filter->setInputImage(imaging::Picture::fromImage(picture));
            shown = imaging::Context().render(*filter->outputImage()).value_or(gfx::Image());
        }
        // Over black, as a frame of video shows a picture with transparency.
        sheet->setFillColor(gfx::Color::black());
        sheet->fillRect(gfx::Rect(x, y, cell, cell));
        sheet->drawStoredBitmap(shown, gfx::Rect(x, y, cell, cell));
        sheet->drawText(std::to_string(row) + " " + names[row],
                        gfx::Rect(x, y + cell + 2, cell, label), style);
    }
    auto png = sheet->makeImage().pngData();
    if (!png)
        return false;
    auto written = foundation::FileManager::defaultManager().writeAtomically(
        *png, absoluteFileUrl(path.c_str()));
    if (!written)
        std::fprintf(stderr, "%s\n", written.error().description().c_str());
    return written.ok();
}

struct CopyTiming {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
};

// The editor's filtered copy: every frame through a new filter of that name
// in a video composition, exported at the highest quality to a QuickTime
// movie. The completion is awaited with the main loop running.
CopyTiming filteredCopy(const foundation::Url& clip, const std::string& filterName,
                        const foundation::Url& out) {
    std::error_code ignored;
    std::filesystem::remove(out.path(), ignored);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    auto asset = media::Asset::make(clip);
    auto session = media::ExportSession::make(asset, media::ExportSession::Preset::HighestQuality);
    if (!session)
        return {};
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setOutputUrl(out);
    session->setVideoComposition(filteringComposition(asset, filterName));
    std::atomic<bool> done = false;
    session->exportAsynchronously([&done] { done = true; });
    runMainQueueUntil([&done] { return bool(done); });
    CopyTiming timing{session->status() == media::ExportSession::Status::Completed, since(start),
                      cpuSeconds() - cpuStart};
    if (!timing.ok)
        std::fprintf(stderr, "%s: %s\n", filterName.c_str(),
                     foundation::describe(session->error()).c_str());
    std::filesystem::remove(out.path(), ignored);
    return timing;
}

// The strip's filters, each once, in strip order; only those named in
// `only` (comma-separated) when it is given.
std::vector<std::string> benchedFilters(const char* only) {
    std::vector<std::string> names;
    for (const auto& name : filterNames()) {
        if (!imaging::Filter::make(name) ||
            std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (only && ("," + std::string(only) + ",").find("," + name + ",") == std::string::npos)
            continue;
        names.push_back(name);
    }
    return names;
}

// One row per filter: the filtered copy's wall time, its speed against real
// time and the process's CPU time over it.
int printFilteredCopies(const char* clipPath, const std::vector<std::string>& filters) {
    auto clip = absoluteFileUrl(clipPath);
    double length = media::Asset::make(clip)->duration().seconds();
    if (!std::filesystem::exists(clip.path()) || length <= 0) {
        std::fprintf(stderr, "no clip at %s\n", clipPath);
        return 1;
    }
    auto out = foundation::Url::fileUrl(
        (std::filesystem::temp_directory_path() / "lumora-bench-filtered.mp4").string());
    std::printf("\nfiltered copy of %s (%.2f s), %u cores\n", clipPath, length,
                std::thread::hardware_concurrency());
    std::printf("%-26s %10s %12s %10s\n", "filter", "wall s", "x real time", "CPU s");
    int failures = 0;
    for (const auto& name : filters) {
        auto timing = filteredCopy(clip, name, out);
        failures += timing.ok ? 0 : 1;
        std::printf("%-26s %10.2f %12.2f %10.2f%s\n", name.c_str(), timing.wall,
                    timing.wall > 0 ? length / timing.wall : 0.0, timing.cpu,
                    timing.ok ? "" : " FAILED");
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

int runFilters(int argc, char** argv) {
    const char* sheetPath = nullptr;
    const char* copyClip = nullptr;
    const char* only = nullptr;
    for (int i = 3; i < argc; ++i) {
        bool option = argv[i][0] == '-';
        if (std::strcmp(argv[i], "--copy") == 0 && i + 1 < argc)
            copyClip = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (!sheetPath && !option)
            sheetPath = argv[i];
        else
            return usage();
    }
    auto filters = benchedFilters(only);
    auto picture = std::filesystem::exists(argv[2]) ? gfx::Image::fromFile(argv[2])
                                                    : gfx::Image::named(argv[2]);
    if (!picture) {
        std::fprintf(stderr, "no picture at %s\n", argv[2]);
        return 1;
    }
    if (sheetPath && !claimOutput(sheetPath, {absoluteFileUrl(argv[2])}))
        return 1;
    if (sheetPath && !writeContactSheet(*picture, sheetPath)) {
        std::fprintf(stderr, "could not write %s\n", sheetPath);
        return 1;
    }
    struct FrameSize {
        const char* label;
        int width, height, frames;
    };
    const FrameSize sizes[] = {{"780x440", 780, 440, 20}, {"1920x1080", 1920, 1080, 6}};
    gfx::Image frames[] = {frameOf(*picture, 780, 440), frameOf(*picture, 1920, 1080)};
    std::printf("%-26s %12s %12s %12s %12s\n", "filter (ms per frame)", "780x440 all", "780x440 2t",
                "1080p all", "1080p 2t");
    for (const auto& name : filters) {
        std::printf("%-26s", name.c_str());
        for (int s = 0; s < 2; ++s)
            for (int threads : {0, 2})
                std::printf(" %12.2f",
                            filterMilliseconds(name, frames[s], threads, sizes[s].frames));
        std::printf("\n");
        std::fflush(stdout);
    }
    return copyClip ? printFilteredCopies(copyClip, filters) : 0;
}

// The cut-out step of the photo tool, timed in its parts: the mask, the
// masking, and the redraw the screen does first.
void runCutOut(const gfx::Image& picture, int passes) {
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    double mask = 0, compose = 0, redraw = 0, toolMask = 0, toolCompose = 0;
    bool made = true;
    // The default screen: a 390-point wide area four thirds as high, at scale 2.
    const gfx::Size area{390, 520};
    for (int i = 0; i < passes; ++i) {
        auto start = Clock::now();
        auto full = vision::PersonSegmentation().segmentPersonMask(picture);
        mask += milliseconds(start);
        start = Clock::now();
        made = made && full && HelperMethods().maskImage(picture, full.value());
        compose += milliseconds(start);

        start = Clock::now();
        gfx::Image resized = PhotoBGRemoverController::redrawnForArea(picture, area, 2);
        redraw += milliseconds(start);
        start = Clock::now();
        auto small = vision::PersonSegmentation().segmentPersonMask(resized);
        toolMask += milliseconds(start);
        start = Clock::now();
        made = made && small && HelperMethods().maskImage(resized, small.value());
        toolCompose += milliseconds(start);
    }
    std::printf("cut-out at full size: %s mask %.1f ms + compose %.1f ms = %.1f ms\n",
                made ? "ok" : "FAILED", mask / passes, compose / passes, (mask + compose) / passes);
    std::printf("cut-out in the photo tool: redraw %.1f ms + mask %.1f ms + compose %.1f ms = %.1f "
                "ms, peak memory %.0f MB\n",
                redraw / passes, toolMask / passes, toolCompose / passes,
                (redraw + toolMask + toolCompose) / passes, peakMegabytes());
}

int runSegmentPhoto(char** argv) {
    auto picture = std::filesystem::exists(argv[2]) ? gfx::Image::fromFile(argv[2])
                                                    : gfx::Image::named(argv[2]);
    if (!picture) {
        std::fprintf(stderr, "no picture at %s\n", argv[2]);
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    auto start = Clock::now();
    auto first = vision::PersonSegmentation().segmentPersonMask(*picture);
    if (!first) {
        std::fprintf(stderr, "%s\n", first.error().description().c_str());
        return 1;
    }
    double firstMask = milliseconds(start);
    // The network is loaded now; the rest are the costs of every later picture.
    const int passes = 20;
    start = Clock::now();
    for (int i = 0; i < passes; ++i)
        (void)vision::SegmentationNetwork::shared().value()->personProbabilities(*picture);
    double network = milliseconds(start) / passes;
    start = Clock::now();
    for (int i = 0; i < passes; ++i)
        (void)vision::PersonSegmentation().segmentPersonMask(*picture);
    double wholeMask = milliseconds(start) / passes;
    std::printf(
        "segment-photo %dx%d: first mask (with load) %.1f ms, network %.2f ms, whole mask %.2f ms, "
        "peak memory %.0f MB\n",
        picture->pixelWidth(), picture->pixelHeight(), firstMask, network, wholeMask,
        peakMegabytes());
    std::fflush(stdout);
    runCutOut(*picture, passes);
    return 0;
}

int runSegment(char** argv) {
    foundation::Url in = absoluteFileUrl(argv[2]);
    auto background = std::filesystem::exists(argv[4]) ? gfx::Image::fromFile(argv[4])
                                                       : gfx::Image::named(argv[4]);
    if (!background) {
        std::fprintf(stderr, "no picture at %s\n", argv[4]);
        return 1;
    }
    auto out = claimOutput(argv[3], {in, absoluteFileUrl(argv[4])});
    if (!out)
        return 1;
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto replacement = vision::VideoBackgroundReplacement::make(in, *background);
    std::promise<std::optional<foundation::Url>> finished;
    replacement->start([&finished](vision::VideoBackgroundReplacement::Outcome outcome) {
        finished.set_value(std::move(outcome.movie));
    });
    auto result = finished.get_future().get();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    if (!result) {
        std::fprintf(stderr, "segment: FAILED\n");
        return 1;
    }
    auto copied = foundation::FileManager::defaultManager().copyItem(*result, out->beside);
    if (!copied)
        std::fprintf(stderr, "segment: %s\n", copied.error().description().c_str());
    std::error_code ignored;
    std::filesystem::remove(result->path(), ignored);
    if (!deliverOutput(*out, copied.ok()))
        return 1;
    auto timings = replacement->timings();
    const double frames = double(std::max<std::int64_t>(timings.frames, 1));
    const double length = media::Asset::make(out->final)->duration().seconds();
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("segment: %lld frames, network %.2f ms/frame, frame step %.2f ms/frame, "
                "CPU %.2f ms/frame, wall %.2f s for %.2f s of video (%.2fx real time), "
                "peak memory %.0f MB, load average %.2f %.2f %.2f\n",
                static_cast<long long>(timings.frames), 1000 * timings.networkSeconds / frames,
                1000 * timings.frameStepSeconds / frames, 1000 * cpu / frames, wall, length,
                wall > 0 ? length / wall : 0.0, peakMegabytes(), load[0], load[1], load[2]);
    return 0;
}

// A picture the size of the video, half covered: a band of text-like
// strokes across the top and a solid square below, as placed objects give.
gfx::Image overlayLike(gfx::Size size) {
    auto context = gfx::GraphicsContext::imageContext(size, false, 1);
    if (!context)
        return {};
    context->setFillColor(gfx::Color::rgb(255, 195, 0).withAlpha(0.5));
    for (double x = size.width * 0.1; x < size.width * 0.9; x += size.width / 20)
        context->fillRect({x, size.height * 0.1, size.width / 40, size.height * 0.2});
    context->setFillColor(gfx::Color::rgb(0, 160, 60));
    context->fillRect({size.width * 0.6, size.height * 0.5, size.width * 0.2, size.width * 0.2});
    return context->makeImage();
}

int runBurnIn(char** argv) {
    foundation::Url in = absoluteFileUrl(argv[2]);
    auto item = vision::WatermarkMediaItem::withUrl(in);
    if (!item) {
        std::fprintf(stderr, "no video in %s\n", argv[2]);
        return 1;
    }
    gfx::Size size = item->videoTrack()->naturalSize();
    auto element = vision::WatermarkElement::withImage(overlayLike(size));
    element->setFrame({0, 0, size.width, size.height});
    item->addElements({element});
    std::promise<foundation::Result<foundation::Url>> done;
    auto start = std::chrono::steady_clock::now();
    vision::VideoWatermarkProcessor::make()->process(
        item, [&done](foundation::Result<foundation::Url> result) { done.set_value(result); });
    auto result = done.get_future().get();
    double seconds = since(start);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().description().c_str());
        return 1;
    }
    double length = media::Asset::make(result.value())->duration().seconds();
    std::printf("burn-in %.0fx%.0f: movie %.2f s, wall %.2f s (%.2fx real time), peak memory %.0f "
                "MB, output %s\n",
                size.width, size.height, length, seconds, seconds > 0 ? length / seconds : 0.0,
                peakMegabytes(), result.value().path().c_str());
    return 0;
}

// What making a player item of the clip costs on the main thread: the span
// each track's samples hold. Five rounds on fresh assets (the first warms
// the file cache if it was cold); the times are each round's, in
// milliseconds.
int runHeldRange(char** argv) {
    foundation::Url in = absoluteFileUrl(argv[2]);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        auto asset = media::Asset::make(in);
        asset->load();
        if (auto error = asset->error()) {
            std::fprintf(stderr, "held-range: %s\n", error->description().c_str());
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        for (const auto& track : asset->tracks()) {
            auto trackStart = std::chrono::steady_clock::now();
            media::TimeRange held = track->heldTimeRange();
            if (round == 0)
                std::printf("track %d (%s): held %.3f to %.3f s, %.1f ms\n", track->trackId(),
                            track->codecName().c_str(), held.start.seconds(), held.end().seconds(),
                            since(trackStart) * 1000);
        }
        rounds.push_back(since(start) * 1000);
    }
    std::sort(rounds.begin() + 1, rounds.end());
    std::printf("held-range: ok, all tracks %.1f ms first, then %.1f ms (median of %zu)\n",
                rounds.front(), rounds[1 + (rounds.size() - 1) / 2], rounds.size() - 1);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "held-range") == 0)
        return runHeldRange(argv);
    if (argc == 3 && std::strcmp(argv[1], "burn-in") == 0)
        return runBurnIn(argv);
    if (argc >= 4 && std::strcmp(argv[1], "merge") == 0)
        return runMerge(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "trim") == 0)
        return runTrim(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "filters") == 0)
        return runFilters(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "segment-photo") == 0)
        return runSegmentPhoto(argv);
    if (argc == 5 && std::strcmp(argv[1], "segment") == 0)
        return runSegment(argv);
    if (argc != 4)
        return usage();
    std::string command = argv[1];
    if (command != "reverse-frames" && command != "reverse" && command != "transcode")
        return usage();
    foundation::Url in = absoluteFileUrl(argv[2]);
    auto out = claimOutput(argv[3], {in});
    if (!out)
        return 1;

    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (command == "reverse-frames")
        ok = reverseFrames(in, out->beside);
    else if (command == "reverse")
        ok = reverseVideo(in, out->beside);
    else if (auto transcoded = transcode(in, out->beside); !transcoded)
        std::fprintf(stderr, "transcode: %s\n", transcoded.error().description().c_str());
    else
        ok = true;
    ok = deliverOutput(*out, ok);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %s wall %.2f s, peak memory %.0f MB\n", command.c_str(), ok ? "ok" : "FAILED",
                seconds, peakMegabytes());
    return ok ? 0 : 1;
}
