#include "engine/KVVideoManager.h"

#include "foundation/Bundle.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "gfx/AffineTransform.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "media/FileType.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionInstruction.h"
#include "media/VideoCompositionLayerInstruction.h"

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

bool isPortrait(const gfx::AffineTransform& t) {
    return t.a == 0 && t.d == 0 && ((t.b == 1 && t.c == -1) || (t.b == -1 && t.c == 1));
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

} // namespace

KVVideoManager& KVVideoManager::shared() {
    struct Instance : KVVideoManager {};
    static Instance instance;
    return instance;
}

void KVVideoManager::mergeVideos(const std::vector<std::shared_ptr<media::Asset>>& assets,
                                 bool animated, Completion completion) {
    // Render size: the tallest clip (portrait clips counted upright), so no
    // clip is scaled up; of equal heights the earliest.
    gfx::Size renderSize{0, 0};
    for (const auto& asset : assets) {
        auto video = asset ? firstTrack(*asset, MediaType::Video) : nullptr;
        if (!video)
            continue;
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
    for (const auto& asset : assets) {
        auto video = asset ? firstTrack(*asset, MediaType::Video) : nullptr;
        if (!video)
            continue;
        auto ownAudio = firstTrack(*asset, MediaType::Audio);
        auto videoTrack =
            composition->addMutableTrack(MediaType::Video, media::Composition::invalidTrackId);
        auto audioTrack =
            composition->addMutableTrack(MediaType::Audio, media::Composition::invalidTrackId);
        if (!videoTrack || !audioTrack) {
            foundation::log("Load track error");
            continue;
        }
        // A clip plays from its first picture for as long as its pictures
        // really last, whatever time its recording started at or its
        // headers claim.
        TimeRange pictures = video->heldTimeRange();
        Time duration = pictures.duration;
        if (!(duration > Time::zero())) {
            foundation::log("Load track error"); // no picture to show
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
            foundation::log("Load track error");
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

    // The output file.
    Url outputUrl = Url::fileUrl(
        foundation::FileManager::defaultManager().temporaryDirectory().path() + "mergedVideo.mp4");
    removeFileIfExists(outputUrl);

    // The export.
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::HighestQuality);
    if (!session) {
        DispatchQueue::main().async([completion] {
            completion(std::nullopt,
                       foundation::Error{"KVVideoManager", 1, "The clips could not be exported."});
        });
        return;
    }
    session->setOutputUrl(outputUrl);
    session->setOutputFileType(media::FileType::Mpeg4);
    session->setShouldOptimizeForNetworkUse(true);
    session->setVideoComposition(videoComposition);
    session->exportAsynchronously([this, session, outputUrl, completion] {
        DispatchQueue::main().async([this, session, outputUrl, completion] {
            finishExport(session, outputUrl, completion);
        });
    });
}

std::shared_ptr<media::VideoCompositionLayerInstruction>
KVVideoManager::layerInstruction(const media::CompositionTrack& track, const media::Asset& asset,
                                 gfx::Size renderSize, Time at) const {
    auto instruction = media::VideoCompositionLayerInstruction::make(track);
    auto video = firstTrack(asset, MediaType::Video);
    if (!video)
        return instruction;
    gfx::AffineTransform t = video->preferredTransform();
    gfx::Size natural = video->naturalSize();
    double w = natural.width, h = natural.height;
    double W = renderSize.width, H = renderSize.height;
    double r = h >= w ? W / w : H / h;
    gfx::AffineTransform scale = gfx::AffineTransform::makeScale(r, r);
    gfx::AffineTransform transform;
    if (isPortrait(t)) {
        transform = t.concatenating(scale).concatenating(
            gfx::AffineTransform::makeTranslation(W / 2 - r * h / 2, H / 2 - r * w / 2));
    } else if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) {
        // Half turn: turned about the picture's own centre, so it stays in
        // place upright, then scaled and centred like an upright clip.
        gfx::AffineTransform turn{-1, 0, 0, -1, w, h};
        transform = turn.concatenating(scale).concatenating(
            gfx::AffineTransform::makeTranslation(W / 2 - r * w / 2, H / 2 - r * h / 2));
    } else {
        transform = t.concatenating(scale).concatenating(
            gfx::AffineTransform::makeTranslation(W / 2 - r * w / 2, H / 2 - r * h / 2));
    }
    instruction->setTransform(transform, at);
    return instruction;
}

void KVVideoManager::removeFileIfExists(const Url& url) const {
    auto& files = foundation::FileManager::defaultManager();
    if (!files.fileExists(url.path()))
        return;
    if (!files.removeItem(url))
        foundation::log("Failed to delete file");
}

void KVVideoManager::finishExport(const std::shared_ptr<media::ExportSession>& session,
                                  const Url& outputUrl, const Completion& completion) const {
    switch (session->status()) {
    case media::ExportSession::Status::Completed:
        foundation::log("Exported file: " + outputUrl.absoluteString());
        completion(outputUrl, std::nullopt);
        break;
    case media::ExportSession::Status::Failed:
        completion(outputUrl, session->error());
        break;
    default:
        break;
    }
}

} // namespace lumora
