/*
 * Builds the track sources of an export. When video is wanted, a frame producer rendering the
 * composition feeds an H.264 encoder. The segments of every audio track are joined into one track,
 * cut at the video's duration, for an AAC transcode. A failure to set up either source ends with
 * its error, and with neither source there is nothing to export.
 */
#include "media/VideoCompositionExport.h"

#include "media/Composition.h"
#include "media/CompositionFrameProducer.h"
#include "media/CompositionTrack.h"
#include "media/ExportError.h"
#include "media/VideoComposition.h"

#include <algorithm>

namespace lumora::media {

using foundation::Result;

std::optional<CompositionTrack> joinedAudioTrack(const Composition& composition,
                                                 std::optional<Time> until) {
    std::vector<CompositionTrack::Segment> segments;
    for (const auto& track : composition.tracks(MediaType::Audio))
        segments.insert(segments.end(), track->segments().begin(), track->segments().end());
    if (segments.empty())
        return std::nullopt;
    // A stable sort keeps the tracks' order among segments that start together, so the earlier
    // track wins an overlap.
    std::stable_sort(segments.begin(), segments.end(), [](const auto& l, const auto& r) {
        return l.compositionRange.start < r.compositionRange.start;
    });
    CompositionTrack joined(MediaType::Audio, 1);
    Time end = Time::zero();
    for (auto segment : segments) {
        // A segment wholly inside what is already covered adds nothing.
        if (segment.compositionRange.end() <= end)
            continue;
        if (until && segment.compositionRange.end() > *until) {
            if (segment.compositionRange.start >= *until)
                continue;
            // Example: with until at 10 s, a segment at 8-12 s loses 2 s and keeps 8-10 s.
            Time cut = segment.compositionRange.end() - *until;
            segment.sourceRange.duration = segment.sourceRange.duration - cut;
            segment.compositionRange.duration = segment.sourceRange.duration;
        }
        if (segment.compositionRange.start < end) {
            // Example: covered to 5 s, a segment at 4-7 s from source 20-23 s becomes 5-7 s from
            // source 21-23 s.
            Time overlap = end - segment.compositionRange.start;
            segment.sourceRange = TimeRange::make(segment.sourceRange.start + overlap,
                                                  segment.sourceRange.duration - overlap);
            segment.compositionRange = TimeRange::make(end, segment.sourceRange.duration);
        }
        // A refused insertion is skipped without moving the covered end.
        if (!joined.insertTimeRange(segment.sourceRange, segment.sourceTrack,
                                    segment.compositionRange.start))
            continue;
        end = segment.compositionRange.end();
    }
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

Result<std::vector<std::unique_ptr<ExportTrackSource>>>
makeComposedExportSources(std::shared_ptr<const Composition> composition,
                          std::shared_ptr<const VideoComposition> videoComposition, bool withVideo,
                          bool globalHeader) {
    std::vector<std::unique_ptr<ExportTrackSource>> sources;
    std::optional<Time> until;
    if (withVideo) {
        auto pictures = std::make_unique<CompositionFrameProducer>(composition, videoComposition);
        VideoEncodeSettings settings;
        settings.width = pictures->width();
        settings.height = pictures->height();
        Time d = pictures->frameDuration();
        // The reduced frame duration is the time base: 3600/90000 gives 1/25 and a frame rate of
        // 25.
        av_reduce(&settings.timeBase.num, &settings.timeBase.den, d.value, d.timescale, INT32_MAX);
        settings.frameRate = av_inv_q(settings.timeBase);
        settings.sampleAspectRatio = AVRational{1, 1};
        // Audio is cut at the video's duration; without video it runs in full.
        until = pictures->duration();
        pictures->start();
        auto video = makeH264Encode(std::move(pictures), settings, globalHeader);
        if (!video)
            return video.error();
        sources.push_back(std::move(video.value()));
    }
    if (auto audio = joinedAudioTrack(*composition, until)) {
        auto source = makeAacTranscode(*audio, globalHeader);
        if (!source)
            return source.error();
        sources.push_back(std::move(source.value()));
    }
    if (sources.empty())
        return exportError(ExportError::NothingToExport, "There is nothing to export.");
    return sources;
}

} // namespace lumora::media
