#include "common/NameTables.h"
#include "editor/BackplayViewController.h"
#include "editor/FilterPictures.h"
#include "engine/CompositionExport.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "imaging/Filter.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/ExportSession.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "ui/Button.h"

namespace lumora {

namespace {

// The copy's name is new for every tap; its content is a QuickTime movie
// whatever the extension says.
foundation::Url newFilteredCopyUrl() {
    auto& files = foundation::FileManager::defaultManager();
    foundation::Url folder = files.temporaryDirectory();
    if (!files.fileExists(folder))
        (void)files.createDirectory(folder);
    foundation::Url url = folder.appendingPathComponent(foundation::Uuid::make().string() + ".mp4");
    if (files.fileExists(url))
        (void)files.removeItem(url);
    return url;
}

} // namespace

void BackplayViewController::FilterButtonTapped(ui::Button* sender) {
    if (!sender)
        return;
    filterStrip_.choose(*sender);

    auto row = size_t(std::max(0, sender->tag()));
    if (row == 0) {
        chosenFilter_.reset();
        playUnfiltered();
    } else if (row < filterNames().size()) {
        if (auto filter = imaging::Filter::make(filterNames()[row]))
            applyFilter(filter);
        else
            foundation::log("No filter named " + filterNames()[row]);
    }
    for (const auto& object : allStickerView)
        overlayView->bringSubviewToFront(object.get());
}

void BackplayViewController::playUnfiltered() {
    if (!newVideoUrl || !player) {
        foundation::log("There is no video to play without a filter");
        return;
    }
    player->replaceCurrentItem(plainItem(*newVideoUrl));
    player->seek(media::Time::zero());
    player->play();
}

void BackplayViewController::applyFilter(const std::shared_ptr<imaging::Filter>& filter) {
    if (!filter)
        return;
    if (!newVideoUrl || !player || !player->currentItem()) {
        foundation::log("There is no video to preview the filter on");
        return;
    }
    showProgressIndicator("Please wait");
    auto asset = media::Asset::make(*newVideoUrl);
    auto item = media::PlayerItem::make(asset);
    item->setVideoComposition(filteringComposition(asset, filter->name()));

    // The preview goes on from where the previous item was.
    media::Time noted = player->currentTime();
    player->replaceCurrentItem(item);
    player->seek(noted);
    player->play();
    exportFilteredCopy(item);
}

// The copy is drawn through the preview's own composition; it becomes the
// pending result only once it is complete, and the indicator stays up, and
// swallows touches, until the export has ended either way.
void BackplayViewController::exportFilteredCopy(const std::shared_ptr<media::PlayerItem>& item) {
    ExportRequest request;
    request.asset = item->asset();
    request.preset = media::ExportSession::Preset::HighestQuality;
    request.fileType = media::FileType::QuickTimeMovie;
    request.outputUrl = newFilteredCopyUrl();
    request.videoComposition = item->videoComposition();
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    auto started = CompositionExport::start(
        request, CompositionExport::ReportOn::MainQueue,
        [weak](const std::shared_ptr<media::ExportSession>& session) {
            auto copy = CompositionExport::outcome(*session);
            if (!copy)
                foundation::log("Filter export failed: " + foundation::describe(session->error()));
            kits::ProgressHud::dismiss();
            auto editor = weak.lock();
            if (!editor)
                return;
            if (copy)
                editor->filterExportFinished(copy.value());
            editor->filteredCopyEnded(copy ? std::optional(copy.value()) : std::nullopt);
        });
    if (!started) {
        foundation::log("Could not make an export session for the filtered copy");
        kits::ProgressHud::dismiss();
        chosenFilter_.reset();
        return;
    }
    chosenFilter_ = ChosenFilter{};
}

void BackplayViewController::filterExportFinished(const foundation::Url& url) {
    newURL = url;
}

void BackplayViewController::filteredCopyEnded(const std::optional<foundation::Url>& copy) {
    if (!chosenFilter_ || !chosenFilter_->exporting)
        return;
    chosenFilter_->exporting = false;
    chosenFilter_->copy = copy;
    if (chosenFilter_->adoptWhenExported)
        adoptChosenFilter();
}

// The look the user chose and confirmed stays: the filtered copy becomes
// the working video, which every later step starts from.
void BackplayViewController::adoptChosenFilter() {
    if (!chosenFilter_)
        return;
    if (chosenFilter_->exporting) {
        chosenFilter_->adoptWhenExported = true;
        showProgressIndicator("Please wait");
        return;
    }
    std::optional<foundation::Url> copy = chosenFilter_->copy;
    chosenFilter_.reset();
    if (copy) {
        newVideoUrl = copy;
        return;
    }
    // No copy to adopt: the preview must not show a look the share lacks.
    foundation::log("The filtered copy is missing; the working video stays as it was");
    playWorkingVideoLooping();
}

} // namespace lumora
