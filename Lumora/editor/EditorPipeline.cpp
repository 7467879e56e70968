#include "AVUtilities/AVUtilities.h"
#include "common/PresentAlert.h"
#include "editor/BackplayViewController.h"
#include "engine/Recombination.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "ui/View.h"

namespace lumora {

namespace {

constexpr const char* reversedPictureName = "outputvideo.mp4";

foundation::Url reversedPictureUrl() {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        reversedPictureName);
}

// A failed run takes the indicator down and, while the editor is on
// screen, says so: the working video stays as it was. From any queue.
void reportFailure(std::weak_ptr<BackplayViewController> weak) {
    foundation::DispatchQueue::main().async([weak] {
        kits::ProgressHud::dismiss();
        auto editor = weak.lock();
        if (!editor || !editor->isViewLoaded() || !editor->view()->window())
            return;
        presentAlert(*editor, "Could not reverse the video",
                     "It could not be read or written. Your video is unchanged.", {"OK"}, {});
    });
}

// Where the reversed picture is written: "outputvideo.mp4" itself (an old
// one removed first), or a file beside it when the run reads that very file,
// which must stay whole until the frames are out.
foundation::Url reversedPictureTarget(const foundation::Url& working) {
    auto& files = foundation::FileManager::defaultManager();
    foundation::Url output = reversedPictureUrl();
    if (working == output) {
        foundation::Url beside = files.replacementUrl(output);
        (void)files.removeItem(beside);
        return beside;
    }
    (void)files.removeItem(output);
    return output;
}

// Gives a picture written beside "outputvideo.mp4" that file's name; false
// after a logged failure.
bool settleReversedPicture(const foundation::Url& written) {
    foundation::Url output = reversedPictureUrl();
    if (written == output)
        return true;
    if (auto replaced = foundation::FileManager::defaultManager().replaceItem(output, written);
        !replaced) {
        foundation::log(replaced.error().description());
        return false;
    }
    return true;
}

} // namespace

void BackplayViewController::startReversal() {
    if (!newVideoUrl) {
        foundation::log("There is no video to reverse");
        reportFailure(sharedEditor());
        return;
    }
    foundation::Url working = *newVideoUrl;
    auto asset = media::Asset::make(working);
    if (asset->tracks(media::MediaType::Audio).empty()) {
        reverseWithoutSound(working, asset);
        return;
    }

    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    auto session =
        exportSoundtrack(working, [weak, working](std::shared_ptr<media::ExportSession> done) {
            if (auto editor = weak.lock())
                editor->audioExtractFinished(std::move(done), working);
            else
                reportFailure(weak);
        });
    if (!session) {
        foundation::log("The soundtrack export could not be started");
        reportFailure(weak);
    }
}

void BackplayViewController::reverseWithoutSound(const foundation::Url& working,
                                                 const std::shared_ptr<media::Asset>& asset) {
    foundation::Url target = reversedPictureTarget(working);
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    // Off the main queue: a long video would freeze the window, progress
    // indicator included, for as long as its frames take.
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated).async([weak, asset, target] {
        AVUtilities::reverseFrames(asset, target,
                                   [weak, target](std::shared_ptr<media::Asset> reversed) {
                                       if (!reversed || !settleReversedPicture(target)) {
                                           reportFailure(weak);
                                           return;
                                       }
                                       if (auto editor = weak.lock())
                                           editor->reversedVideoReady(reversedPictureUrl());
                                       else
                                           reportFailure(weak);
                                   });
    });
}

void BackplayViewController::reversedVideoReady(foundation::Url url) {
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak, url] {
        if (auto editor = weak.lock())
            editor->showReversedVideo(url);
        else
            kits::ProgressHud::dismiss();
    });
}

void BackplayViewController::showReversedVideo(foundation::Url url) {
    kits::ProgressHud::dismiss();
    newVideoUrl = url;
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak, url] {
        if (auto editor = weak.lock())
            editor->reloadPlayer(url);
    });
}

void BackplayViewController::audioExtractFinished(std::shared_ptr<media::ExportSession> session,
                                                  foundation::Url working) {
    auto soundtrack = session ? exportedSoundtrack(*session) : std::nullopt;
    if (!soundtrack) {
        foundation::log("The soundtrack could not be extracted: " +
                        (session ? media::toString(session->status()) : std::string("no export")));
        reportFailure(sharedEditor());
        return;
    }
    auto reversedAudio = reverseAudio(*soundtrack);
    if (!reversedAudio) {
        reportFailure(sharedEditor());
        return;
    }
    foundation::Url target = reversedPictureTarget(working);
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::Url audio = *reversedAudio;
    AVUtilities::reverseFrames(media::Asset::make(working), target,
                               [weak, target, audio](std::shared_ptr<media::Asset> reversed) {
                                   if (!reversed || !settleReversedPicture(target)) {
                                       reportFailure(weak);
                                       return;
                                   }
                                   if (auto editor = weak.lock())
                                       editor->reversedFramesReadyForMerge(std::move(reversed),
                                                                           audio);
                                   else
                                       reportFailure(weak);
                               });
}

void BackplayViewController::reversedFramesReadyForMerge(std::shared_ptr<media::Asset>,
                                                         foundation::Url reversedAudio) {
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    mergeVideoAndAudio(
        reversedPictureUrl(), reversedAudio, false,
        [weak](std::optional<foundation::Error>, std::optional<foundation::Url> url) {
            if (auto editor = weak.lock())
                editor->mergedVideoReady(std::move(url));
            else
                reportFailure(weak);
        });
}

void BackplayViewController::mergedVideoReady(std::optional<foundation::Url> url) {
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak, url] {
        if (auto editor = weak.lock())
            editor->showMergedVideo(url);
        else
            kits::ProgressHud::dismiss();
    });
}

void BackplayViewController::showMergedVideo(std::optional<foundation::Url> url) {
    if (!url) {
        foundation::log("The reversed picture and soundtrack could not be merged");
        reportFailure(sharedEditor());
        return;
    }
    kits::ProgressHud::dismiss();
    newVideoUrl = url;
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::Url merged = *url;
    foundation::DispatchQueue::main().async([weak, merged] {
        if (auto editor = weak.lock())
            editor->reloadPlayer(merged);
    });
}

void BackplayViewController::reloadPlayer(const foundation::Url& url) {
    if (!player) {
        foundation::log("The editor has no player to show " + url.lastPathComponent());
        return;
    }
    auto asset = media::Asset::make(url);
    auto item = media::PlayerItem::make(asset);
    item->setVideoComposition(media::VideoComposition::fromPropertiesOfAsset(asset));
    player->seek(media::Time::zero());
    player->replaceCurrentItem(item);
    player->play();
}

} // namespace lumora
