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

std::string errorText(const std::optional<foundation::Error>& error) {
    return error ? error->description() : "nil";
}

// The debug line for a picture-only export that has ended.
std::string videoOnlyExportLine(Status status, const std::optional<foundation::Error>& error) {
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

void BackplayViewController::didPickAudio(const foundation::Url& url) {
    audioUrl = url;
    addMusic(url);
}

void BackplayViewController::addMusic(const foundation::Url& url) {
    if (!newVideoUrl) {
        foundation::log("No working video to give the song " + url.lastPathComponent());
        return;
    }
    showProgressIndicator("Adding Music");
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    exportVideoWithoutAudio(*newVideoUrl, [weak, url](std::optional<foundation::Error>,
                                                      std::optional<foundation::Url> copy) {
        foundation::DispatchQueue::main().async([weak, url, copy] {
            auto editor = weak.lock();
            if (!editor) {
                kits::ProgressHud::dismiss();
                return;
            }
            if (!copy) {
                foundation::log("The song was not added: the video could not be copied");
                kits::ProgressHud::dismiss();
                return;
            }
            editor->mergeMusicWithVideo(url);
        });
    });
}

void BackplayViewController::exportVideoWithoutAudio(const foundation::Url& url,
                                                     VideoOnlyCompletion completion) {
    auto asset = media::Asset::make(url);
    auto sources = asset->tracks(media::MediaType::Video);
    if (sources.empty()) {
        foundation::log("The song was not added: " + url.lastPathComponent() +
                        " has no video track");
        completion(std::nullopt, std::nullopt);
        return;
    }
    const auto& source = sources.front();
    auto composition = media::Composition::make();
    auto track = composition->addMutableTrack(media::MediaType::Video, 0);
    if (track) {
        // The track's own range at its own place, so a video whose first
        // frame is not at zero keeps its times; an insertion error is left
        // to the export's own outcome.
        auto range = source->timeRange();
        (void)track->insertTimeRange(range, source, range.start);
        track->setPreferredTransform(source->preferredTransform());
    }

    auto& files = foundation::FileManager::defaultManager();
    mutableVideoURL =
        foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/FinalVideo.mp4");
    (void)files.createDirectory(mutableVideoURL->deletingLastPathComponent());
    if (!track) {
        foundation::log("The song was not added: no export session for the video copy");
        completion(std::nullopt, std::nullopt);
        return;
    }
    removeFileIfExists(*mutableVideoURL);
    ExportRequest request;
    request.composition = composition;
    request.preset = media::ExportSession::Preset::HighestQuality;
    request.fileType = media::FileType::Mpeg4;
    request.outputUrl = *mutableVideoURL;
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    auto started = CompositionExport::start(
        request, CompositionExport::ReportOn::ExportQueue,
        [weak, completion](const std::shared_ptr<media::ExportSession>& session) {
            if (auto editor = weak.lock()) {
                editor->videoOnlyExportFinished(*session, completion);
                return;
            }
            completion(session->error(), std::nullopt);
        });
    if (!started) {
        foundation::log("The song was not added: no export session for the video copy");
        completion(std::nullopt, std::nullopt);
    }
}

void BackplayViewController::videoOnlyExportFinished(const media::ExportSession& session,
                                                     const VideoOnlyCompletion& completion) {
    videoOnlyExportFinished(session.status(), session.error(), completion);
}

void BackplayViewController::videoOnlyExportFinished(Status status,
                                                     const std::optional<foundation::Error>& error,
                                                     const VideoOnlyCompletion& completion) {
    foundation::log(videoOnlyExportLine(status, error));
    if (status == Status::Completed)
        completion(std::nullopt, mutableVideoURL);
    else
        completion(error, std::nullopt);
}

void BackplayViewController::removeFileIfExists(const foundation::Url& at) {
    auto& files = foundation::FileManager::defaultManager();
    if (at.path().empty() || !files.fileExists(at))
        return;
    if (auto removed = files.removeItem(at); !removed)
        foundation::log("Couldn't remove existing destination file: " +
                        removed.error().description());
}

void BackplayViewController::mergeMusicWithVideo(const foundation::Url& audioURL) {
    if (!mutableVideoURL) {
        foundation::log("The song was not added: there is no video copy to put it on");
        kits::ProgressHud::dismiss();
        return;
    }
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    // "newVideo.mp4" stays this replacement's until the editor has it.
    WorkingFiles::whenFree("The soundtrack replacement", [weak, video = *mutableVideoURL, audioURL](
                                                             std::shared_ptr<WorkingFiles> turn) {
        mergeVideoAndAudio(video, audioURL, false,
                           [weak, turn](foundation::Result<foundation::Url> merged) {
                               // The screen decides on the URL alone.
                               auto url = merged ? std::optional(merged.value()) : std::nullopt;
                               foundation::DispatchQueue::main().async([weak, url, turn] {
                                   if (auto editor = weak.lock())
                                       editor->musicMergeFinished(url);
                                   else
                                       kits::ProgressHud::dismiss();
                                   turn->release();
                               });
                           });
    });
}

void BackplayViewController::musicMergeFinished(const std::optional<foundation::Url>& url) {
    kits::ProgressHud::dismiss();
    if (!url) {
        foundation::log("The song was not added: the video and the song could not be merged");
        return;
    }
    newVideoUrl = url;
    if (!player) {
        foundation::log("The editor has no player to show " + url->lastPathComponent());
        return;
    }
    auto item = plainItem(*newVideoUrl);
    player->replaceCurrentItem(item);
    player->play();
    observeEndOfPlay(item.get());
}

} // namespace lumora
