#pragma once

#include "gfx/AffineTransform.h"
#include "gfx/Size.h"
#include "media/MediaType.h"
#include "media/TimeRange.h"

#include <memory>
#include <mutex>
#include <string>

namespace lumora::media {

class Asset;

// One track of an asset, as the container describes it. Values are read when
// the asset loads and never change. The asset owns its tracks; a track handed
// out by the asset shares the asset's ownership, so holding only the track
// keeps both alive (callers write Asset::make(url)->tracks(...).front()).
class AssetTrack {
public:
    struct Description {
        MediaType mediaType = MediaType::Other;
        int trackId = 0;
        int streamIndex = -1;
        std::string codecName;
        bool decodable = false;
        int32_t naturalTimeScale = 0;
        gfx::Size naturalSize;
        gfx::AffineTransform preferredTransform;
        TimeRange timeRange;
        float estimatedDataRate = 0;
        float nominalFrameRate = 0;
        bool fullRangePictures = false;
        int sampleRate = 0;
        int channelCount = 0;
        int64_t sampleCount = 0;
        // How long the container says the whole file lasts; zero when it
        // does not say.
        Time fileDuration = Time::zero();
    };

    // Made by the asset that owns it.
    AssetTrack(const Asset* asset, Description description);

    // The asset the track belongs to.
    std::shared_ptr<const Asset> asset() const;

    MediaType mediaType() const { return d_.mediaType; }
    // The container's track id (1-based in movie files).
    int trackId() const { return d_.trackId; }
    // Position of the track among all of the file's tracks.
    int streamIndex() const { return d_.streamIndex; }
    // The codec's short name ("h264", "aac", ...).
    const std::string& codecName() const { return d_.codecName; }
    // Whether this build can decode the track.
    bool isDecodable() const { return d_.decodable; }
    // The track's own timescale: its sample times are exact in it.
    int32_t naturalTimeScale() const { return d_.naturalTimeScale; }
    // Width and height as stored, without the preferred transform applied.
    gfx::Size naturalSize() const { return d_.naturalSize; }
    // The track's display matrix.
    gfx::AffineTransform preferredTransform() const { return d_.preferredTransform; }
    // Presentation span of the track; it may start after zero.
    TimeRange timeRange() const { return d_.timeRange; }
    // The span the track's samples really cover, from the first sample's
    // time to the end of the last, within the track's range and no longer
    // than the whole file claims to last. Takes the samples' times from the
    // container's index where it lists every sample (QuickTime, MP4),
    // otherwise reads every sample's time once (nothing is decoded). Empty,
    // at the range's start, when not one sample can be read: a header alone
    // promises nothing.
    TimeRange heldTimeRange() const;
    // Bits per second.
    float estimatedDataRate() const { return d_.estimatedDataRate; }
    // Frames per second (video); 0 when unknown.
    float nominalFrameRate() const { return d_.nominalFrameRate; }
    // Whether the pictures are coded in full range rather than video range.
    bool hasFullRangePictures() const { return d_.fullRangePictures; }
    // Audio only.
    int sampleRate() const { return d_.sampleRate; }
    int channelCount() const { return d_.channelCount; }
    // Samples (frames for video) in the track, when the container says.
    int64_t sampleCount() const { return d_.sampleCount; }
    // How long the container says the whole file lasts; zero when it does
    // not say.
    Time fileDuration() const { return d_.fileDuration; }

private:
    // Read on first use, by whichever thread asks first.
    struct Held {
        std::once_flag once;
        TimeRange range;
    };

    const Asset* asset_; // the owner: it outlives every handle to this track
    Description d_;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

} // namespace lumora::media
