#pragma once

// Internal to the media module.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::media {

// What the header of a QuickTime or MP4 file says of one track's samples
// beyond the demuxer's public sample index: how far each sample's
// presentation lies after its decoding (the composition offsets), with what
// it takes to tell whether those offsets line up with the index. Read from
// the header's own boxes; nothing when the header is not the plain kind
// that lists every sample up front (fragments, a compressed header), or is
// damaged.
class MovieSampleTables {
public:
    struct CompositionOffset {
        int32_t count = 0; // samples in a row with this offset
        int32_t offset = 0;
    };

    // The tables of the track with this id (the demuxer's stream id).
    static std::optional<MovieSampleTables> read(const std::string& path, int trackId);

    // Samples the track lists.
    int64_t sampleCount() const { return sampleCount_; }
    // The media time of each edit, in order: -1 for an empty edit.
    const std::vector<int64_t>& editMediaTimes() const { return editMediaTimes_; }

    // The offsets as the demuxer applies them: one per sample in decoding
    // order until the table runs out (the samples after it are shown at
    // their decoding time), each plus a shift that keeps them from being
    // negative. Nothing when the track has no offsets the demuxer uses.
    struct PresentationDelays {
        std::vector<int32_t> offsets;
        int32_t shift = 0;
    };
    std::optional<PresentationDelays> presentationDelays() const;

private:
    MovieSampleTables() = default;

    uint32_t trackId_ = 0;
    int64_t sampleCount_ = 0;
    std::vector<int64_t> editMediaTimes_;
    std::vector<CompositionOffset> compositionOffsets_;
};

} // namespace lumora::media
