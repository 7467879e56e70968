#pragma once

#include "media/CompositionTrack.h"
#include "media/MediaType.h"
#include "media/Time.h"

#include <memory>
#include <vector>

namespace lumora::media {

class Asset;

// An editable arrangement of source-track ranges: what an export session (or
// a player) renders. Starts empty.
class Composition {
public:
    // Passed as the preferred id, lets the composition choose one.
    static constexpr int invalidTrackId = 0;

    static std::shared_ptr<Composition> make();

    // A new empty track; nothing when the media type cannot be composed or
    // the preferred id is already taken.
    std::shared_ptr<CompositionTrack> addMutableTrack(MediaType type,
                                                      int preferredTrackId = invalidTrackId);

    // In the order they were added; empty tracks included.
    const std::vector<std::shared_ptr<CompositionTrack>>& tracks() const { return tracks_; }
    std::vector<std::shared_ptr<CompositionTrack>> tracks(MediaType type) const;
    // The end of the longest track.
    Time duration() const;

    // Every picture and sound track of an asset as the clip plays, from its
    // first picture on (CompositionTrack::insertAsPlayed): the asset as an
    // export session and a player see it.
    static std::shared_ptr<Composition> ofAsset(const std::shared_ptr<Asset>& asset);

private:
    std::vector<std::shared_ptr<CompositionTrack>> tracks_;
};

} // namespace lumora::media
