/*
 * Replaces the working video's soundtrack with a picked song in two stages. First a picture-only
 * copy of the working video is exported to a fixed Documents file and its path is kept in
 * mutableVideoURL. Then, once the shared working files are free, that copy is merged with the
 * song, and the merged file becomes the working video and plays in a loop. Each stage hops back to
 * the main queue before it touches the screen and holds the editor only weakly. The progress
 * indicator shown at the start is dismissed on every path that ends the run.
 */
#include "editor/BackplayViewController.h"
#include "engine/CompositionExport.h"
#include "engine/Recombination.h"
#include "engine/WorkingFiles.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"

namespace lumora {

namespace {

using Status = media::ExportSession::Status;

// A missing error reads as "nil" in the debug line.
std::string errorText(const std::optional<foundation::Error>& error) {
    return error ? error->description() : "nil";
}

// The debug line for a picture-only export that has ended.
std::string videoOnlyExportLine(Status status, const std::optional<foundation::Error>& error) {
    // Only Completed counts as success for the caller; every other status is logged here and
    // reported as a failure by videoOnlyExportFinished.
    switch (status) {
    case Status::Completed:
        return "success";
    case Status::Failed:
        return "failed " + errorText(error);
    case Status::Cancelled:
        return "cancelled " + (error ? error->description() : std::string("error nil"));
    case Status::Unknown:
        return "unknown" + errorText(error);
    case Status::Waiting:
        return "waiting" + errorText(error);
    case Status::Exporting:
        return "exporting" + errorText(error);
    }
    return "complete";
}

} // namespace

// The picked URL is kept in audioUrl before the merge starts, so the screen still has it if the
// merge fails.
void BackplayViewController::didPickAudio(const foundation::Url& url) {
    audioUrl = url;
    addMusic(url);
}

void BackplayViewController::addMusic(const foundation::Url& url) {
    // Without a working video no indicator is shown, so nothing is left to dismiss.
    if (!newVideoUrl) {
        foundation::log("No working video to give the song " + url.lastPathComponent());
        return;
    }
    showProgressIndicator("Adding Music");
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    // The completion may run on the export's queue, or synchronously on this queue when the export
    // cannot start, so both cases are sent on to the main queue.
    exportVideoWithoutAudio(*newVideoUrl, [weak, url](std::optional<foundation::Error> error,
                                                      std::optional<foundation::Url> copy) {
        foundation::DispatchQueue::main().async([weak, url, error, copy] {
            auto editor = weak.lock();
            // The indicator is app-wide, so it is dismissed even when the editor is gone.
            if (!editor) {
                kits::ProgressHud::dismiss();
                return;
            }
            // A failed export may carry no error, for example when it was cancelled, and then the
            // log line gives no reason.
            if (!copy) {
                foundation::log("The song was not added: the video could not be copied" +
                                (error ? ": " + error->description() : std::string()));
                kits::ProgressHud::dismiss();
                return;
            }
            // The copy is not passed on: mergeMusicWithVideo reads mutableVideoURL, which
            // exportVideoWithoutAudio set to the same path.
            editor->mergeMusicWithVideo(url);
        });
    });
}

// The export reports on its own queue: what it hands on is taken now, so
// the screen is only ever touched, and let go, on the main queue.
void BackplayViewController::exportVideoWithoutAudio(const foundation::Url& url,
                                                     VideoOnlyCompletion completion) {
    // Only the first video track is copied and no audio track is added, so the copy is silent and
    // the song can take its place.
    auto asset = media::Asset::make(url);
    auto sources = asset->tracks(media::MediaType::Video);
    if (sources.empty()) {
        completion(foundation::Error{"BackplayViewController", 1,
                                     url.lastPathComponent() + " has no video track"},
                   std::nullopt);
        return;
    }
    const auto& source = sources.front();
    auto composition = media::Composition::make();
    // A null track is not reported until after the output folder is prepared, so mutableVideoURL
    // is set even on that failure.
    auto track = composition->addMutableTrack(media::MediaType::Video, 0);
    if (track) {
        // The track's own range at its own place, so a video whose first
        // frame is not at zero keeps its times; an insertion error is left
        // to the export's own outcome.
        auto range = source->timeRange();
        (void)track->insertTimeRange(range, source, range.start);
        // Keeping the source's transform makes the copy play upright the same way the working
        // video does.
        track->setPreferredTransform(source->preferredTransform());
    }

    auto& files = foundation::FileManager::defaultManager();
    // The output path is the same on every run, so each soundtrack replacement overwrites the
    // previous picture-only copy.
    mutableVideoURL =
        foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/FinalVideo.mp4");
    (void)files.createDirectory(mutableVideoURL->deletingLastPathComponent());
    if (!track) {
        completion(foundation::Error{"BackplayViewController", 2,
                                     "no track could be added for the video copy"},
                   std::nullopt);
        return;
    }
    // The export does not overwrite an existing file, so any leftover copy is removed first.
    removeFileIfExists(*mutableVideoURL);
    ExportRequest request;
    request.composition = composition;
    request.preset = media::ExportSession::Preset::HighestQuality;
    request.fileType = media::FileType::Mpeg4;
    request.outputUrl = *mutableVideoURL;
    auto started =
        CompositionExport::start(request, CompositionExport::ReportOn::ExportQueue,
                                 [copy = *mutableVideoURL, completion](
                                     const std::shared_ptr<media::ExportSession>& session) {
                                     videoOnlyExportFinished(*session, copy, completion);
                                 });
    // A session that cannot start is reported synchronously, on the caller's queue, with the start
    // error.
    if (!started)
        completion(started.error(), std::nullopt);
}

void BackplayViewController::videoOnlyExportFinished(const media::ExportSession& session,
                                                     const foundation::Url& copy,
                                                     const VideoOnlyCompletion& completion) {
    // The session is read once here, and the decision is made by the overload that takes status
    // and error alone.
    videoOnlyExportFinished(session.status(), session.error(), copy, completion);
}

void BackplayViewController::videoOnlyExportFinished(Status status,
                                                     const std::optional<foundation::Error>& error,
                                                     const foundation::Url& copy,
                                                     const VideoOnlyCompletion& completion) {
    foundation::log(videoOnlyExportLine(status, error));
    // On success the error is always nullopt; on any other status the URL is always nullopt,
    // though the error may be nullopt as well.
    if (status == Status::Completed)
        completion(std::nullopt, copy);
    else
        completion(error, std::nullopt);
}

void BackplayViewController::removeFileIfExists(const foundation::Url& at) {
    auto& files = foundation::FileManager::defaultManager();
    // An empty path is skipped, because there is no file to check for it.
    if (at.path().empty() || !files.fileExists(at))
        return;
    // A failed removal is only logged, and the export still goes ahead.
    if (auto removed = files.removeItem(at); !removed)
        foundation::log("Couldn't remove existing destination file: " +
                        removed.error().description());
}

void BackplayViewController::mergeMusicWithVideo(const foundation::Url& audioURL) {
    // This only happens if no picture-only copy was made first; the indicator from addMusic is
    // dismissed here.
    if (!mutableVideoURL) {
        foundation::log("The song was not added: there is no video copy to put it on");
        kits::ProgressHud::dismiss();
        return;
    }
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    // "newVideo.mp4" stays this replacement's until the editor has it.
    WorkingFiles::whenFree("The soundtrack replacement", [weak, video = *mutableVideoURL, audioURL](
                                                             std::shared_ptr<WorkingFiles> turn) {
        // The merge's result is sent to the main queue before the editor or the indicator is
        // touched.
        mergeVideoAndAudio(video, audioURL, false,
                           [weak, turn](foundation::Result<foundation::Url> merged) {
                               foundation::DispatchQueue::main().async([weak, merged, turn] {
                                   if (auto editor = weak.lock())
                                       editor->musicMergeFinished(merged);
                                   else
                                       kits::ProgressHud::dismiss();
                                   // The turn is released whether or not the editor still exists,
                                   // so the next waiter on the working files is never blocked by a
                                   // closed screen.
                                   turn->release();
                               });
                           });
    });
}

// The screen decides on the URL alone; the reason of a failure goes after
// its line.
void BackplayViewController::musicMergeFinished(const foundation::Result<foundation::Url>& merged) {
    // The indicator is dismissed before either outcome, so no later return can leave it up.
    kits::ProgressHud::dismiss();
    if (!merged) {
        foundation::log("The song was not added: the video and the song could not be merged: " +
                        merged.error().description());
        return;
    }
    // The merged file becomes the working video even if there is no player to show it.
    newVideoUrl = merged.value();
    if (!player) {
        foundation::log("The editor has no player to show " + newVideoUrl->lastPathComponent());
        return;
    }
    auto item = plainItem(*newVideoUrl);
    player->replaceCurrentItem(item);
    player->play();
    // Watching this item's end makes playback restart from zero, so the new soundtrack loops.
    observeEndOfPlay(item.get());
}

} // namespace lumora
