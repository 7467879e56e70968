#pragma once

// Internal to the media module.

#include "media/TimeRange.h"

#include <optional>
#include <vector>

namespace lumora::media {

class AssetTrack;

// The span a track's samples really cover (AssetTrack::heldTimeRange), from
// the times of the samples there are. Two ways to learn those times, which
// agree wherever both work: the container's own sample index, read from the
// header alone, and reading every sample's packet.
class HeldRange {
public:
    struct SampleTimes {
        // Presentation times, in the order found.
        std::vector<Time> times;
        // How long the sample lasts, when there is only one.
        Time onlyDuration = Time::invalid();
    };

    // From the index where the container keeps a complete one (QuickTime
    // and MP4) and every sample it lists lies within the file; nothing
    // where the index leaves any doubt.
    static std::optional<SampleTimes> timesFromIndex(const AssetTrack& track);
    // By reading every packet of the track (nothing is decoded): what
    // could be read counts, also when the file breaks off.
    static SampleTimes timesFromSamples(const AssetTrack& track);

    // The held span of a track whose samples have these times.
    static TimeRange of(const AssetTrack& track, SampleTimes samples);
    // From the index where it serves, otherwise from the samples.
    static TimeRange read(const AssetTrack& track);
};

} // namespace lumora::media
