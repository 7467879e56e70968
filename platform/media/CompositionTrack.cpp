/*
 * Edits a composition track's segment list, which stays sorted by composition time and free of
 * overlaps. insertTimeRange checks the source and the times first and changes nothing when any
 * check fails. It then rebuilds the list: segments before the insertion point stay where they are,
 * later ones shift by the inserted duration, and a segment that straddles the point is split.
 * insertAsPlayed works out a range and position from the asset's first picture and hands them to
 * insertTimeRange.
 */
#include "media/CompositionTrack.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"

#include <algorithm>

namespace lumora::media {

using foundation::Error;

namespace {

// Codes of the "media.composition" domain.
enum class InsertionError {
    NoSource = 1,
    MediaTypeMismatch = 2,
    InvalidTime = 3,
    SourceGone = 4,
    BeyondSource = 5
};

Error insertionError(InsertionError code, const std::string& message) {
    return Error{"media.composition", int(code), message};
}

} // namespace

foundation::Result<void>
CompositionTrack::insertTimeRange(const TimeRange& range,
                                  const std::shared_ptr<AssetTrack>& ofTrack, Time at) {
    if (!ofTrack)
        return insertionError(InsertionError::NoSource, "There is no source track to insert.");
    if (ofTrack->mediaType() != mediaType_)
        return insertionError(InsertionError::MediaTypeMismatch,
                              "A " + toString(ofTrack->mediaType()) +
                                  " track cannot be inserted into a " + toString(mediaType_) +
                                  " track.");
    // Rejects invalid or non-numeric times and any negative insertion point.
    if (!range.isValid() || !range.start.isNumeric() || !range.duration.isNumeric() ||
        !at.isNumeric() || at < Time::zero())
        return insertionError(InsertionError::InvalidTime,
                              "The time range or insertion time is not valid.");
    auto asset = ofTrack->asset();
    if (!asset)
        return insertionError(InsertionError::SourceGone, "The source track's asset is gone.");
    // Our documented choice: a range must lie within what the source has.
    if (!ofTrack->timeRange().containsRange(range))
        return insertionError(InsertionError::BeyondSource,
                              "The time range " + std::to_string(range.start.seconds()) + " s + " +
                                  std::to_string(range.duration.seconds()) +
                                  " s reaches beyond the source track (" +
                                  std::to_string(ofTrack->timeRange().start.seconds()) + " s + " +
                                  std::to_string(ofTrack->timeRange().duration.seconds()) + " s).");
    // An empty range passes every check and then succeeds without changing the track.
    if (range.isEmpty())
        return {};

    Segment inserted{asset,        ofTrack,
                     asset->url(), ofTrack->streamIndex(),
                     range,        TimeRange::make(at, range.duration)};
    std::vector<Segment> result;
    // Example: a segment at composition 2–6 s, with 3 s inserted at 4 s, becomes a head at 2–4 s
    // and a tail at 7–9 s, and the tail's source start moves on by 2 s.
    for (const Segment& s : segments_) {
        Time start = s.compositionRange.start;
        Time end = s.compositionRange.end();
        if (end <= at) {
            result.push_back(s);
        } else if (start >= at) {
            Segment moved = s;
            moved.compositionRange.start = start + range.duration;
            result.push_back(moved);
        } else {
            // Split around the insertion point.
            Time before = at - start;
            Segment head = s;
            head.sourceRange.duration = before;
            head.compositionRange.duration = before;
            Segment tail = s;
            tail.sourceRange =
                TimeRange::make(s.sourceRange.start + before, s.sourceRange.duration - before);
            tail.compositionRange = TimeRange::make(at + range.duration, tail.sourceRange.duration);
            result.push_back(head);
            result.push_back(tail);
        }
    }
    // Every shifted segment and tail now starts after `at` because the duration is positive, so
    // the new segment goes after everything ending at or before `at`.
    auto position = std::find_if(result.begin(), result.end(),
                                 [&](const Segment& s) { return s.compositionRange.start > at; });
    result.insert(position, inserted);
    segments_ = std::move(result);
    return {};
}

foundation::Result<void>
CompositionTrack::insertAsPlayed(const std::shared_ptr<AssetTrack>& ofTrack) {
    auto asset = ofTrack ? ofTrack->asset() : nullptr;
    auto origin = asset ? asset->firstPictureTime() : std::nullopt;
    // With no first picture, or with a null track or asset, the source keeps its own times; a null
    // track still fails in insertTimeRange as NoSource.
    if (!origin) {
        TimeRange own = ofTrack ? ofTrack->timeRange() : TimeRange::invalid();
        return insertTimeRange(own, ofTrack, own.start);
    }
    TimeRange held = ofTrack->heldTimeRange();
    // Example: samples held from 0.2 s to 10 s with the first picture at 0.5 s give 0.5–10 s
    // placed at zero. A track held from 1 s would be placed at 0.5 s.
    Time start = std::max(held.start, *origin);
    // A track that ends at or before the first picture adds nothing and still succeeds.
    if (!(start < held.end()))
        return {};
    return insertTimeRange(TimeRange::fromTimeToTime(start, held.end()), ofTrack, start - *origin);
}

TimeRange CompositionTrack::timeRange() const {
    if (segments_.empty())
        return TimeRange::make(Time::zero(), Time::zero());
    // The range starts at zero even when the first segment starts later, so leading gaps count.
    return TimeRange::make(Time::zero(), segments_.back().compositionRange.end());
}

gfx::Size CompositionTrack::naturalSize() const {
    if (segments_.empty())
        return {};
    return segments_.front().sourceTrack->naturalSize();
}

} // namespace lumora::media
