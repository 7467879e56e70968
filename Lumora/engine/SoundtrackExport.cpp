#include "engine/SoundtrackExport.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"

#include <algorithm>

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

} // namespace

std::shared_ptr<ExportSession>
exportSoundtrack(const foundation::Url& videoUrl,
                 std::function<void(std::shared_ptr<ExportSession>)> completion,
                 bool boundToPicture) {
    auto composition = media::Composition::make();
    auto asset = media::Asset::make(videoUrl);
    auto audioTracks = asset->tracks(MediaType::Audio);
    if (audioTracks.empty()) {
        log("Could not export the soundtrack: " + videoUrl.lastPathComponent() +
            " has no audio track");
        return nullptr;
    }
    auto track = composition->addMutableTrack(MediaType::Audio, media::Composition::invalidTrackId);
    if (!track) {
        log("Could not export the soundtrack: no audio track could be added to the composition");
        return nullptr;
    }
    const auto& source = audioTracks.front();
    media::TimeRange range =
        boundToPicture ? boundedToPicture(source->timeRange(), *asset) : source->timeRange();
    if (auto inserted = track->insertTimeRange(range, source, media::Time::zero()); !inserted)
        log(inserted.error().description()); // the export decides with what the composition holds

    auto& files = foundation::FileManager::defaultManager();
    auto outputUrl = foundation::Url::fileUrl(files.temporaryDirectory().path() + "out.m4a");
    if (files.fileExists(outputUrl))
        (void)files.removeItem(outputUrl); // a failure shows up as a failed export

    // M4A carries AAC and ALAC as they are; any other soundtrack (PCM from
    // a camera, MP3, Opus...) is converted to AAC rather than failing.
    const std::string& codec = source->codecName();
    bool copyable = codec == "aac" || codec == "alac";
    if (!copyable)
        log("The soundtrack (" + (codec.empty() ? std::string("unknown") : codec) +
            ") cannot be copied into M4A: it is converted to AAC");
    auto session = ExportSession::make(composition, copyable ? ExportSession::Preset::Passthrough
                                                             : ExportSession::Preset::AppleM4A);
    if (!session) {
        log("Could not export the soundtrack: no export session could be created");
        return nullptr;
    }
    session->setOutputFileType(media::FileType::AppleM4A);
    session->setOutputUrl(outputUrl);
    session->exportAsynchronously([session, completion = std::move(completion)] {
        if (completion)
            completion(session);
    });
    return session;
}

std::optional<foundation::Url> exportedSoundtrack(const ExportSession& session) {
    if (session.status() != ExportSession::Status::Completed)
        return std::nullopt;
    return session.outputUrl();
}

} // namespace lumora
