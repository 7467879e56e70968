#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/AffineTransform.h"
#include "gfx/Size.h"
#include "media/MediaType.h"
#include "media/TimeRange.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumora::media {

class Asset;
class AssetTrack;

// A track of a composition: segments, each a range of a source track placed
// at a range of the composition's time line. Between segments the track is
// empty (silent, or nothing drawn).
class CompositionTrack {
public:
    struct Segment {
        std::shared_ptr<const Asset> sourceAsset; // keeps the source's description alive
        std::shared_ptr<AssetTrack> sourceTrack;
        foundation::Url sourceUrl;
        int sourceStreamIndex = -1;
        TimeRange sourceRange;      // on the source track's time line
        TimeRange compositionRange; // same duration, on the composition's
    };

    CompositionTrack(MediaType mediaType, int trackId) : mediaType_(mediaType), trackId_(trackId) {}

    MediaType mediaType() const { return mediaType_; }
    int trackId() const { return trackId_; }

    const gfx::AffineTransform& preferredTransform() const { return preferredTransform_; }
    void setPreferredTransform(const gfx::AffineTransform& t) { preferredTransform_ = t; }

    // Inserts `range` of the source track so that it starts at `at`; what
    // lay at or after `at` moves later by the range's duration. Fails, and
    // changes nothing, when the range reaches beyond the source track's own
    // range, when the media types differ, or when a time is invalid.
    [[nodiscard]] foundation::Result<void>
    insertTimeRange(const TimeRange& range, const std::shared_ptr<AssetTrack>& ofTrack, Time at);

    // Inserts the whole of a source track as its clip plays: the samples
    // it holds, timed from the clip's first picture, which falls at zero
    // (sound before that picture is left out); a track with nothing from
    // that picture on adds nothing. The tracks of a clip without pictures
    // keep their own range and times. Fails as insertTimeRange does.
    [[nodiscard]] foundation::Result<void>
    insertAsPlayed(const std::shared_ptr<AssetTrack>& ofTrack);

    // In composition order, never overlapping.
    const std::vector<Segment>& segments() const { return segments_; }
    bool isEmpty() const { return segments_.empty(); }
    // From zero to the end of the last segment.
    TimeRange timeRange() const;
    // The first segment's source size (video); zero when empty.
    gfx::Size naturalSize() const;

private:
    MediaType mediaType_;
    int trackId_;
    gfx::AffineTransform preferredTransform_;
    std::vector<Segment> segments_;
};

} // namespace lumora::media
