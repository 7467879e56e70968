#include "engine/KVVideoManager.h"

#include "engine/CompositionExport.h"
#include "engine/WorkingFiles.h"
#include "foundation/Bundle.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "gfx/AffineTransform.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "media/FileType.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionInstruction.h"
#include "media/VideoCompositionLayerInstruction.h"

#include <algorithm>

namespace lumora {

using foundation::DispatchQueue;
using foundation::Url;
using media::MediaType;
using media::Time;
using media::TimeRange;

namespace {

std::shared_ptr<media::AssetTrack> firstTrack(const media::Asset& asset, MediaType type) {
    auto tracks = asset.tracks(type);
    return tracks.empty() ? nullptr : tracks.front();
}

// A quarter turn either way, with whatever offset the file gives.
bool isPortrait(const gfx::AffineTransform& t) {
    auto turns = t.quarterTurns();
    return turns && *turns % 2 == 1;
}

// The part of a clip's sound that lies under its pictures: a sound a
// little shorter than its pictures is common, and the gap simply stays
// silent; sound before the first picture or after the last is left out.
// Nothing when the two share no time at all.
std::optional<TimeRange> soundUnderPictures(const media::AssetTrack& sound, TimeRange pictures) {
    TimeRange has = sound.timeRange();
    Time start = std::max(pictures.start, has.start);
    Time end = std::min(pictures.end(), has.end());
    if (!(start < end))
        return std::nullopt;
    return TimeRange::fromTimeToTime(start, end);
}

// Where the silent track's samples begin: an MP3's encoder delay puts its
// first sample a little after zero, and a range from zero would reach
// before the track.
Time silenceStart(const media::AssetTrack& track) {
    Time start = track.timeRange().start;
    return start.isNumeric() && start > Time::zero() ? start : Time::zero();
}

// The reasons of the clips a merge left out, one after another.
std::string joined(const std::vector<std::string>& reasons) {
    std::string text;
    for (const auto& reason : reasons)
        text += (text.empty() ? "" : " ") + reason;
    return text;
}

} // namespace

foundation::Result<void> KVVideoManager::readablePicture(const media::Asset& asset) {
    std::string name = "\"" + asset.url().lastPathComponent() + "\"";
    auto video = firstTrack(asset, MediaType::Video);
    if (!video)
        return asset.error().value_or(
            foundation::Error{"KVVideoManager", 2, name + " has no video track."});
    auto reader =
        media::AssetReader::make(std::const_pointer_cast<media::Asset>(asset.shared_from_this()));
    if (!reader)
        return reader.error();
    auto output = media::AssetReaderTrackOutput::make(video, media::ReaderOutputSettings{});
    reader.value()->addOutput(output);
    if (reader.value()->startReading())
        if (auto sample = output->copyNextSampleBuffer(); sample && sample->imageBuffer())
            return {};
    auto why = reader.value()->error();
    return foundation::Error{"KVVideoManager", 3,
                             name + " has no picture that can be read" +
                                 (why ? ": " + why->description() : std::string("."))};
}

KVVideoManager& KVVideoManager::shared() {
    struct Instance : KVVideoManager {};
    static Instance instance;
    return instance;
}

// The clips with a picture to show. A clip without a video track counts for
// nothing; one whose pictures cannot be read is left out with its reason.
std::vector<std::shared_ptr<media::Asset>>
KVVideoManager::clipsToPlace(const std::vector<std::shared_ptr<media::Asset>>& assets,
                             std::vector<std::string>& leftOut) const {
    std::vector<std::shared_ptr<media::Asset>> clips;
    for (const auto& asset : assets) {
        if (!asset || !firstTrack(*asset, MediaType::Video))
            continue;
        if (auto readable = readablePicture(*asset); !readable) {
            foundation::log("Load track error: " + readable.error().description());
            leftOut.push_back(readable.error().description());
            continue;
        }
        clips.push_back(asset);
    }
    return clips;
}

void KVVideoManager::mergeVideos(const std::vector<std::shared_ptr<media::Asset>>& assets,
                                 bool animated, Completion completion) {
    std::vector<std::string> leftOut;
    auto clips = clipsToPlace(assets, leftOut);
    if (clips.empty() && !leftOut.empty()) {
        // Only black could come of it.
        DispatchQueue::main().async([completion, reasons = joined(leftOut)] {
            completion(
                foundation::Error{"KVVideoManager", 4, "Nothing could be merged. " + reasons});
        });
        return;
    }

    // Render size: the tallest clip (portrait clips counted upright), so no
    // clip is scaled up; of equal heights the earliest.
    gfx::Size renderSize{0, 0};
    for (const auto& asset : clips) {
        auto video = firstTrack(*asset, MediaType::Video);
        gfx::Size size = video->naturalSize();
        if (isPortrait(video->preferredTransform()))
            size = {size.height, size.width};
        if (size.height > renderSize.height)
            renderSize = size;
    }
    if (renderSize.width == 0 || renderSize.height == 0)
        renderSize = defaultSize;

    // The silent track, loaded afresh for each merge so no state of an
    // earlier one carries over.
    std::shared_ptr<media::Asset> silence;
    std::shared_ptr<media::AssetTrack> silentTrack;
    if (auto url = foundation::Bundle::main().url("silence", "mp3")) {
        silence = media::Asset::make(*url);
        silentTrack = firstTrack(*silence, MediaType::Audio);
    }

    // One video and one audio track per clip, one clip after another.
    auto composition = media::Composition::make();
    Time insertAt = Time::zero();
    std::vector<std::shared_ptr<media::VideoCompositionLayerInstruction>> layers;
    for (const auto& asset : clips) {
        auto video = firstTrack(*asset, MediaType::Video);
        auto ownAudio = firstTrack(*asset, MediaType::Audio);
        auto videoTrack =
            composition->addMutableTrack(MediaType::Video, media::Composition::invalidTrackId);
        auto audioTrack =
            composition->addMutableTrack(MediaType::Audio, media::Composition::invalidTrackId);
        if (!videoTrack || !audioTrack) {
            foundation::log("Load track error: no track could be added for \"" +
                            asset->url().lastPathComponent() + "\"");
            continue;
        }
        // A clip plays from its first picture for as long as its pictures
        // really last, whatever time its recording started at or its
        // headers claim.
        TimeRange pictures = video->heldTimeRange();
        Time duration = pictures.duration;
        if (!(duration > Time::zero())) {
            foundation::log("Load track error: \"" + asset->url().lastPathComponent() +
                            "\" has no picture to show");
            continue;
        }
        foundation::Result<void> inserted = videoTrack->insertTimeRange(pictures, video, insertAt);
        // Sound that shares no time with the pictures is no sound of theirs:
        // the clip is placed as one without sound.
        auto sound = ownAudio ? soundUnderPictures(*ownAudio, pictures) : std::nullopt;
        if (inserted && sound)
            inserted = audioTrack->insertTimeRange(*sound, ownAudio,
                                                   insertAt + (sound->start - pictures.start));
        else if (inserted && silentTrack)
            inserted = audioTrack->insertTimeRange(
                TimeRange::make(silenceStart(*silentTrack), duration), silentTrack, insertAt);
        if (!inserted) {
            foundation::log("Load track error: " + inserted.error().description());
            continue;
        }
        auto layer = layerInstruction(*videoTrack, *asset, renderSize, insertAt);
        Time end = insertAt + duration;
        if (animated)
            layer->setOpacityRamp(
                1.0f, 0.0f,
                TimeRange::make(end, Time::make(duration.timescale, duration.timescale)));
        else
            layer->setOpacity(0.0f, end);
        layers.push_back(layer);
        insertAt = end;
    }

    // One instruction over the whole movie, 30 frames a second.
    auto instruction = media::VideoCompositionInstruction::make();
    instruction->setTimeRange(TimeRange::make(Time::zero(), insertAt));
    instruction->setLayerInstructions(layers);
    auto videoComposition = media::VideoComposition::make();
    videoComposition->setInstructions({instruction});
    videoComposition->setFrameDuration(Time::make(1, 30));
    videoComposition->setRenderSize(renderSize);

    std::vector<Url> sources;
    for (const auto& asset : assets)
        if (asset)
            sources.push_back(asset->url());
    // "mergedVideo.mp4" stays this merge's until its completion has
    // returned.
    WorkingFiles::whenFree("The clip merge", [this, composition, videoComposition, sources,
                                              completion](std::shared_ptr<WorkingFiles> turn) {
        exportMerge(composition, videoComposition, sources,
                    [completion, turn](foundation::Result<Url> merged) {
                        completion(std::move(merged));
                        turn->release();
                    });
    });
}

void KVVideoManager::exportMerge(const std::shared_ptr<media::Composition>& composition,
                                 const std::shared_ptr<media::VideoComposition>& videoComposition,
                                 const std::vector<Url>& sources, Completion completion) {
    Url outputUrl = Url::fileUrl(
        foundation::FileManager::defaultManager().temporaryDirectory().path() + "mergedVideo.mp4");
    // A clip may be the last merge's movie itself: the new one is then
    // written beside it, and takes its name only once the clip is read.
    Url writtenUrl = outputUrl;
    if (std::any_of(sources.begin(), sources.end(), [&outputUrl](const Url& source) {
            return WorkingFiles::oneOf(source, {outputUrl}).has_value();
        }))
        writtenUrl = foundation::FileManager::defaultManager().replacementUrl(outputUrl);
    else
        removeFileIfExists(outputUrl);

    ExportRequest request;
    request.composition = composition;
    request.preset = media::ExportSession::Preset::HighestQuality;
    request.fileType = media::FileType::Mpeg4;
    request.outputUrl = writtenUrl;
    request.optimizeForNetworkUse = true;
    request.videoComposition = videoComposition;
    auto started = CompositionExport::start(
        request, CompositionExport::ReportOn::MainQueue,
        [this, outputUrl, writtenUrl,
         completion](const std::shared_ptr<media::ExportSession>& session) {
            if (auto settled = settleBeside(*session, writtenUrl, outputUrl); !settled) {
                completion(settled.error());
                return;
            }
            finishExport(session, outputUrl, completion);
        });
    if (!started)
        DispatchQueue::main().async([completion, why = started.error().description()] {
            completion(
                foundation::Error{"KVVideoManager", 1, "The clips could not be exported. " + why});
        });
}

std::shared_ptr<media::VideoCompositionLayerInstruction>
KVVideoManager::layerInstruction(const media::CompositionTrack& track, const media::Asset& asset,
                                 gfx::Size renderSize, Time at) const {
    auto instruction = media::VideoCompositionLayerInstruction::make(track);
    auto video = firstTrack(asset, MediaType::Video);
    if (!video)
        return instruction;
    gfx::Size natural = video->naturalSize();
    double w = natural.width, h = natural.height;
    double W = renderSize.width, H = renderSize.height;
    // The picture as it is shown: turned about its own corner whatever
    // offset the file gives (many phones give none, which would turn it
    // out of the frame), then scaled and centred.
    gfx::AffineTransform shown = video->preferredTransform().anchored(natural);
    gfx::Size upright = shown.boundingSize(natural);
    double r = h >= w ? W / w : H / h;
    // Scaled by its stored sides, a sideways clip would overflow the frame
    // and lose up to half its picture: it is fitted whole, as a player
    // shows it.
    if (isPortrait(shown))
        r = std::min(W / upright.width, H / upright.height);
    gfx::AffineTransform transform =
        shown.concatenating(gfx::AffineTransform::makeScale(r, r))
            .concatenating(gfx::AffineTransform::makeTranslation(W / 2 - r * upright.width / 2,
                                                                 H / 2 - r * upright.height / 2));
    instruction->setTransform(transform, at);
    return instruction;
}

void KVVideoManager::removeFileIfExists(const Url& url) const {
    auto& files = foundation::FileManager::defaultManager();
    if (!files.fileExists(url.path()))
        return;
    if (auto removed = files.removeItem(url); !removed)
        foundation::log("Failed to delete file: " + removed.error().description());
}

foundation::Result<void> KVVideoManager::settleBeside(const media::ExportSession& session,
                                                      const Url& written, const Url& outputUrl) {
    if (written == outputUrl)
        return {};
    auto& files = foundation::FileManager::defaultManager();
    foundation::Result<void> settled;
    if (session.status() == media::ExportSession::Status::Completed) {
        settled = files.replaceItem(outputUrl, written);
        if (settled)
            return settled;
        foundation::log(settled.error().description());
    }
    // A movie that failed or could not take its name is nobody's.
    if (files.fileExists(written))
        (void)files.removeItem(written);
    return settled;
}

void KVVideoManager::finishExport(const std::shared_ptr<media::ExportSession>& session,
                                  const Url& outputUrl, const Completion& completion) const {
    // Any end but completed (a cancelled export too) is a failed merge: the
    // arranger waits for this call to take its indicator down.
    auto exported = CompositionExport::outcome(*session);
    if (!exported) {
        completion(exported.error());
        return;
    }
    foundation::log("Exported file: " + outputUrl.absoluteString());
    completion(outputUrl);
}

} // namespace lumora
