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
//   lumora-bench segment-photo IN      the person mask of the picture IN (a
//                                      file or a resource name): ms of the
//                                      network pass and of the whole mask
//   lumora-bench burn-in IN            the watermark processor laying a
//                                      half-transparent picture over every
//                                      frame of IN, as the editor's share does
//
// Prints the wall time and the peak resident memory of the process.

#include "AVUtilities/AVUtilities.h"
#include "common/NameTables.h"
#include "engine/KVVideoManager.h"
#include "engine/Recombination.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "gfx/GraphicsContext.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "kits/PersonSegmentation.h"
#include "kits/SegmentationNetwork.h"
#include "kits/VideoTrimExport.h"
#include "kits/VideoWatermarkProcessor.h"
#include "kits/WatermarkElement.h"
#include "kits/WatermarkMediaItem.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "media/ExportSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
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

foundation::Url absoluteFileUrl(const char* path) {
    return foundation::Url::fileUrl(std::filesystem::absolute(path).lexically_normal().string());
}

// The frame reversal, waiting for its completion.
bool reverseFrames(const foundation::Url& in, const foundation::Url& out) {
    std::promise<bool> done;
    AVUtilities::reverseFrames(
        media::Asset::make(in), out,
        [&done](std::shared_ptr<media::Asset> asset) { done.set_value(asset != nullptr); });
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
bool transcode(const foundation::Url& in, const foundation::Url& out) {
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
        tracks.push_back({media::AssetReaderTrackOutput::make(audio, pcm),
                          media::AssetWriterInput::makeAudio(sound), nullptr, false});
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
            if (track.pending && (!next || track.pending->presentationTimeStamp() <
                                               next->pending->presentationTimeStamp()))
                next = &track;
        }
        if (!next)
            break;
        if (!next->input->waitUntilReadyForMoreMediaData() ||
            !next->input->appendSampleBuffer(next->pending))
            return false;
        next->pending.reset();
    }
    std::promise<bool> done;
    writer.value()->finishWriting([&done, w = writer.value()] {
        done.set_value(w->status() == media::AssetWriter::Status::Completed);
    });
    return done.get_future().get();
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the app runs to reverse a video: with sound, the soundtrack is
// exported to "out.m4a", its samples reversed, the pictures reversed to
// "outputvideo.mp4" and both recombined into "newVideo.mp4"; without sound
// the reversed pictures are the result.
bool reverseVideo(const foundation::Url& in, const foundation::Url& out) {
    auto& files = foundation::FileManager::defaultManager();
    auto outputVideo =
        foundation::Url::fileUrl(files.temporaryDirectory().path() + "outputvideo.mp4");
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
        AVUtilities::reverseFrames(
            media::Asset::make(in), outputVideo,
            [&, reversedSound](std::shared_ptr<media::Asset> reversed) {
                std::printf("  frame reversal     %.2f s\n", since(start));
                if (!reversed)
                    return fail();
                mergeVideoAndAudio(
                    outputVideo, *reversedSound, false,
                    [&](std::optional<foundation::Error>, std::optional<foundation::Url> merged) {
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
std::optional<double> mergeClips(const foundation::Url& out,
                                 const std::vector<foundation::Url>& inputs) {
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (const auto& input : inputs)
        clips.push_back(media::Asset::make(input));
    bool done = false;
    std::optional<foundation::Url> result;
    std::optional<foundation::Error> error;
    KVVideoManager::shared().mergeVideos(
        clips, false,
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
    std::filesystem::copy_file(result->path(), out.path(),
                               std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        std::fprintf(stderr, "could not copy the movie to %s: %s\n", out.path().c_str(),
                     copyError.message().c_str());
        return std::nullopt;
    }
    return media::Asset::make(out)->duration().seconds();
}

int usage() {
    std::fprintf(stderr, "usage: lumora-bench reverse IN OUT\n"
                         "       lumora-bench reverse-frames IN OUT\n"
                         "       lumora-bench transcode IN OUT\n"
                         "       lumora-bench merge OUT IN...\n"
                         "       lumora-bench filters IN [SHEET.png]\n"
                         "       lumora-bench trim IN START END OUT\n"
                         "       lumora-bench segment-photo IN\n"
                         "       lumora-bench burn-in IN\n");
    return 2;
}

int runMerge(int argc, char** argv) {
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
    std::printf(
        "merge: %zu clips, movie %.2f s, wall %.2f s (%.2fx real time), peak memory %.0f MB\n",
        inputs.size(), *length, seconds, seconds > 0 ? *length / seconds : 0.0, peakMegabytes());
    return 0;
}

// lumora-bench trim IN START END OUT: the trimmer's export of START to END
// seconds of IN at 960x540.
int runTrim(int argc, char** argv) {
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
                result ? "ok" : "FAILED", length, seconds, seconds > 0 ? length / seconds : 0.0,
                peakMegabytes());
    return result ? 0 : 1;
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
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return bool(file);
}

int runFilters(int argc, char** argv) {
    auto picture = std::filesystem::exists(argv[2]) ? gfx::Image::fromFile(argv[2])
                                                    : gfx::Image::named(argv[2]);
    if (!picture) {
        std::fprintf(stderr, "no picture at %s\n", argv[2]);
        return 1;
    }
    if (argc >= 4 && !writeContactSheet(*picture, argv[3])) {
        std::fprintf(stderr, "could not write %s\n", argv[3]);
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
    std::vector<std::string> done;
    for (const auto& name : filterNames()) {
        if (!imaging::Filter::make(name) || std::find(done.begin(), done.end(), name) != done.end())
            continue;
        done.push_back(name);
        std::printf("%-26s", name.c_str());
        for (int s = 0; s < 2; ++s)
            for (int threads : {0, 2})
                std::printf(" %12.2f",
                            filterMilliseconds(name, frames[s], threads, sizes[s].frames));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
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
    auto first = kits::PersonSegmentation().segmentPersonMask(*picture);
    if (!first) {
        std::fprintf(stderr, "%s\n", first.error().description().c_str());
        return 1;
    }
    double firstMask = milliseconds(start);
    // The network is loaded now; the rest are the costs of every later picture.
    const int passes = 20;
    start = Clock::now();
    for (int i = 0; i < passes; ++i)
        (void)kits::SegmentationNetwork::shared().value()->personProbabilities(*picture);
    double network = milliseconds(start) / passes;
    start = Clock::now();
    for (int i = 0; i < passes; ++i)
        (void)kits::PersonSegmentation().segmentPersonMask(*picture);
    double wholeMask = milliseconds(start) / passes;
    std::printf(
        "segment-photo %dx%d: first mask (with load) %.1f ms, network %.2f ms, whole mask %.2f ms, "
        "peak memory %.0f MB\n",
        picture->pixelWidth(), picture->pixelHeight(), firstMask, network, wholeMask,
        peakMegabytes());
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
    auto item = kits::WatermarkMediaItem::withUrl(in);
    if (!item) {
        std::fprintf(stderr, "no video in %s\n", argv[2]);
        return 1;
    }
    gfx::Size size = item->videoTrack()->naturalSize();
    auto element = kits::WatermarkElement::withImage(overlayLike(size));
    element->setFrame({0, 0, size.width, size.height});
    item->addElements({element});
    std::promise<foundation::Result<foundation::Url>> done;
    auto start = std::chrono::steady_clock::now();
    kits::VideoWatermarkProcessor::make()->process(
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

} // namespace

int main(int argc, char** argv) {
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
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %s wall %.2f s, peak memory %.0f MB\n", command.c_str(), ok ? "ok" : "FAILED",
                seconds, peakMegabytes());
    return ok ? 0 : 1;
}
