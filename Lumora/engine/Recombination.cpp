/*
 * Builds a movie from a video file's picture and sound plus an audio file's sound, and exports it
 * to a fixed file in Documents. mergeVideoAndAudio puts the first track of each source into its
 * own composition track, and only then starts the export. The export callback either moves the
 * finished file over the target or removes the partial one, then reportExportResult passes the
 * outcome to the completion. Failures before the export go through notExported, which logs them
 * with the same prefix as a failed export.
 */
#include "engine/Recombination.h"

#include "engine/CompositionExport.h"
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

// A left-to-right mirror within the picture's own width, before the track's
// transform, so a flipped video still displays upright.
gfx::AffineTransform mirrored(const gfx::AffineTransform& preferred, double width) {
    // The matrix maps x to width - x, so with width 1920 a pixel at x = 100 lands at 1820, and the
    // edges swap without leaving the frame.
    gfx::AffineTransform mirror{-1, 0, 0, 1, width, 0};
    return mirror.concatenating(preferred);
}

// Shared by notExported and reportExportResult, so every failure line in the log starts the same
// way.
constexpr const char* failedLine = "Could not merge the video and audio: ";

// Writes why nothing was exported to the log and gives it as the error.
foundation::Error notExported(const std::string& reason) {
    // A reason of "clip.mov has no video track" logs as "Could not merge the video and audio:
    // clip.mov has no video track".
    std::string line = failedLine + reason;
    log(line);
    // Every failure before the export gets the same domain and code 1.
    return foundation::Error{"Recombination", 1, line};
}

} // namespace

void mergeVideoAndAudio(const foundation::Url& videoUrl, const foundation::Url& audioUrl,
                        bool shouldFlipHorizontally, MergeCompletion completion) {
    auto composition = media::Composition::make();
    auto videoAsset = media::Asset::make(videoUrl);
    auto audioAsset = media::Asset::make(audioUrl);

    auto videoTrack = composition->addMutableTrack(MediaType::Video, 0);
    auto audioTrack = composition->addMutableTrack(MediaType::Audio, 0);
    auto ownSoundTrack = composition->addMutableTrack(MediaType::Audio, 0);
    // This runs before the export starts, so the completion is called at once on the caller's
    // thread.
    if (!videoTrack || !audioTrack || !ownSoundTrack) {
        completion(notExported("a composition track could not be added"));
        return;
    }

    auto videoSources = videoAsset->tracks(MediaType::Video);
    auto videoSounds = videoAsset->tracks(MediaType::Audio);
    auto audioSources = audioAsset->tracks(MediaType::Audio);
    // The video's own sound is optional; only the picture and the audio file's sound are required.
    // When both are missing, the video's missing track is the one reported.
    if (videoSources.empty() || audioSources.empty()) {
        completion(notExported(videoSources.empty()
                                   ? videoUrl.lastPathComponent() + " has no video track"
                                   : audioUrl.lastPathComponent() + " has no audio track"));
        return;
    }
    // Only the first track of each kind is used; any further tracks are ignored.
    const auto& video = videoSources.front();
    const auto& audio = audioSources.front();

    videoTrack->setPreferredTransform(
        shouldFlipHorizontally ? mirrored(video->preferredTransform(), video->naturalSize().width)
                               : video->preferredTransform());

    // Every part starts at its own track's beginning, is placed at zero and
    // lasts as long as the picture; a sound shorter than the picture is
    // taken whole (silence after it) rather than lost.
    auto duration = video->timeRange().duration;
    // For a 10 s picture, a 12 s sound gives a range of 10 s, and a 4 s sound keeps its whole 4 s.
    auto rangeOf = [&duration](const std::shared_ptr<media::AssetTrack>& track) {
        return media::TimeRange::make(track->timeRange().start,
                                      std::min(duration, track->timeRange().duration));
    };
    // Each insertion runs only if the ones before it succeeded, so the first failure is the one
    // logged.
    foundation::Result<void> inserted =
        videoTrack->insertTimeRange(rangeOf(video), video, media::Time::zero());
    if (inserted)
        inserted = audioTrack->insertTimeRange(rangeOf(audio), audio, media::Time::zero());
    if (inserted && !videoSounds.empty())
        inserted = ownSoundTrack->insertTimeRange(rangeOf(videoSounds.front()), videoSounds.front(),
                                                  media::Time::zero());
    // The failure is only logged; the completion hears nothing of it.
    if (!inserted)
        log(inserted.error().description()); // the export goes on with what the composition holds

    auto& files = foundation::FileManager::defaultManager();
    // Every run writes the same path, so each merge replaces the previous result.
    auto outputUrl =
        foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/newVideo.mp4");
    (void)files.createDirectory(outputUrl.deletingLastPathComponent());
    auto besideUrl = files.replacementUrl(outputUrl);

    ExportRequest request;
    request.composition = composition;
    request.preset = ExportSession::Preset::HighestQuality;
    request.fileType = media::FileType::Mpeg4;
    request.outputUrl = besideUrl;
    request.optimizeForNetworkUse = true;
    // The callback copies the completion and both URLs, so it keeps them after this function has
    // returned.
    auto started = CompositionExport::start(
        request, CompositionExport::ReportOn::ExportQueue,
        [completion, outputUrl, besideUrl](const std::shared_ptr<ExportSession>& session) {
            auto& files = foundation::FileManager::defaultManager();
            // An export that did not complete leaves no partial file beside the result, and the
            // completion receives the session's own error.
            if (session->status() != ExportSession::Status::Completed) {
                if (files.fileExists(besideUrl))
                    (void)files.removeItem(besideUrl);
                reportExportResult(*session, completion, outputUrl);
                return;
            }
            // Only a completed export is moved over the existing result. If that move fails, the
            // caller receives the move's error rather than the session's.
            if (auto replaced = files.replaceItem(outputUrl, besideUrl); !replaced) {
                log(replaced.error().description());
                if (files.fileExists(besideUrl))
                    (void)files.removeItem(besideUrl);
                completion(replaced.error());
                return;
            }
            reportExportResult(*session, completion, outputUrl);
        });
    if (!started)
        completion(notExported(started.error().description()));
}

void reportExportResult(const ExportSession& session, const MergeCompletion& completion,
                        const foundation::Url& outputUrl) {
    // The result is taken from the finished session's state, so this also works for sessions that
    // did not complete.
    auto exported = CompositionExport::outcome(session);
    if (exported) {
        completion(outputUrl);
        return;
    }
    // The caller gets the session's own error; the log also says what failed.
    log(failedLine + exported.error().description());
    completion(exported.error());
}

} // namespace lumora
