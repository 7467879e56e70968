#include "engine/SoundtrackExport.h"

#include "engine/CompositionExport.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"

#include <algorithm>
#include <vector>

namespace lumora {

using foundation::log;
using media::ExportSession;
using media::MediaType;

namespace {

media::TimeRange boundedToPicture(media::TimeRange sound, const media::Asset& asset) {
    auto pictures = asset.tracks(MediaType::Video);
    if (pictures.empty())
        return sound;
    media::Time pictureEnd = pictures.back()->timeRange().end();
    if (!pictureEnd.isNumeric() || sound.end() <= pictureEnd)
        return sound;
    return media::TimeRange::fromTimeToTime(sound.start, std::max(sound.start, pictureEnd));
}

// Seconds of sound the track's samples hold, whatever its header claims;
// nothing when they cannot be read. A jump in the samples' times shows as
// one sample lasting as long as the jump, so each counts no longer than the
// usual sample (the median) does.
std::optional<double> heldSeconds(const std::shared_ptr<media::Asset>& asset,
                                  const std::shared_ptr<media::AssetTrack>& track) {
    auto reader = media::AssetReader::make(asset);
    if (!reader)
        return std::nullopt;
    auto output = media::AssetReaderTrackOutput::make(track, std::nullopt); // no decoding
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return std::nullopt;
    std::vector<double> durations;
    while (auto sample = output->copyNextSampleBuffer())
        if (sample->duration().isNumeric() && sample->duration().seconds() > 0)
            durations.push_back(sample->duration().seconds());
    if (durations.empty())
        return 0.0;
    auto sorted = durations;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    double usual = sorted[sorted.size() / 2];
    double seconds = 0;
    for (double duration : durations)
        seconds += std::min(duration, usual);
    return seconds;
}

// The whole soundtrack, but never hours of padding that its samples do not
// hold: it may run past its samples' length only up to the picture's end (a
// gap under the picture is kept as silence), with a second to spare.
media::TimeRange boundedToHeldSound(media::TimeRange sound,
                                    const std::shared_ptr<media::Asset>& asset,
                                    const std::shared_ptr<media::AssetTrack>& track) {
    auto held = heldSeconds(asset, track);
    if (!held || !sound.duration.isNumeric())
        return sound;
    double longest = *held + 1.0;
    auto pictures = asset->tracks(MediaType::Video);
    if (!pictures.empty() && pictures.back()->timeRange().end().isNumeric())
        longest =
            std::max(longest, pictures.back()->timeRange().end().seconds() - sound.start.seconds());
    if (sound.duration.seconds() <= longest)
        return sound;
    log("The soundtrack claims " + std::to_string(sound.duration.seconds()) +
        " s but its samples hold " + std::to_string(*held) + " s: only " + std::to_string(longest) +
        " s are extracted");
    return media::TimeRange::make(sound.start, media::Time::makeWithSeconds(longest, 44100));
}

// Writes why the export did not start to the debug log and gives it as the
// error.
foundation::Error notStarted(const std::string& reason) {
    std::string line = "Could not export the soundtrack: " + reason;
    log(line);
    return foundation::Error{"SoundtrackExport", 1, line};
}

} // namespace

foundation::Result<std::shared_ptr<ExportSession>>
exportSoundtrack(const foundation::Url& videoUrl, CompositionExport::Ended completion,
                 bool boundToPicture) {
    auto& files = foundation::FileManager::defaultManager();
    auto outputUrl = foundation::Url::fileUrl(files.temporaryDirectory().path() + "out.m4a");
    // The old file goes before the export reads the video: never the video.
    if (files.isSameFile(videoUrl, outputUrl))
        return notStarted("\"" + videoUrl.path() + "\" is " + outputUrl.lastPathComponent() +
                          ", the file the soundtrack is written to");
    auto composition = media::Composition::make();
    auto asset = media::Asset::make(videoUrl);
    auto audioTracks = asset->tracks(MediaType::Audio);
    if (audioTracks.empty())
        return notStarted(videoUrl.lastPathComponent() + " has no audio track");
    auto track = composition->addMutableTrack(MediaType::Audio, media::Composition::invalidTrackId);
    if (!track)
        return notStarted("no audio track could be added to the composition");
    const auto& source = audioTracks.front();
    media::TimeRange range = boundToPicture
                                 ? boundedToPicture(source->timeRange(), *asset)
                                 : boundedToHeldSound(source->timeRange(), asset, source);
    if (auto inserted = track->insertTimeRange(range, source, media::Time::zero()); !inserted)
        log(inserted.error().description()); // the export decides with what the composition holds

    if (files.fileExists(outputUrl))
        (void)files.removeItem(outputUrl); // a failure shows up as a failed export

    // M4A carries AAC and ALAC as they are; any other soundtrack (PCM from
    // a camera, MP3, Opus...) is converted to AAC rather than failing.
    const std::string& codec = source->codecName();
    bool copyable = codec == "aac" || codec == "alac";
    if (!copyable)
        log("The soundtrack (" +
            (codec.empty() || codec == "none" ? std::string("in an unknown format") : codec) +
            ") cannot be copied into M4A: it is converted to AAC");
    ExportRequest request;
    request.composition = composition;
    request.preset =
        copyable ? ExportSession::Preset::Passthrough : ExportSession::Preset::AppleM4A;
    request.fileType = media::FileType::AppleM4A;
    request.outputUrl = outputUrl;
    auto started = CompositionExport::start(request, CompositionExport::ReportOn::ExportQueue,
                                            std::move(completion));
    if (!started)
        return notStarted("no export session could be created");
    return started;
}

} // namespace lumora
