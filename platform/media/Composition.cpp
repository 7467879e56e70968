/*
 * Holds a composition's tracks and builds one from an asset. Tracks come only from
 * addMutableTrack, which keeps their ids unique and positive, and they stay in the order they were
 * added. duration scans each track's end, so a composition with no tracks lasts zero. ofAsset
 * copies each audio and video source track's transform and places its samples with insertAsPlayed.
 */
#include "media/Composition.h"

#include "media/Asset.h"

#include <algorithm>

namespace lumora::media {

std::shared_ptr<Composition> Composition::make() {
    return std::make_shared<Composition>();
}

std::shared_ptr<CompositionTrack> Composition::addMutableTrack(MediaType type,
                                                               int preferredTrackId) {
    if (type != MediaType::Audio && type != MediaType::Video)
        return nullptr;
    auto taken = [this](int id) {
        return std::any_of(tracks_.begin(), tracks_.end(),
                           [id](const auto& t) { return t->trackId() == id; });
    };
    int id = preferredTrackId;
    if (id > 0 && taken(id))
        return nullptr;
    // A zero or negative preferred id takes the lowest free positive one: with ids 1 and 3 in use,
    // the new track gets 2.
    if (id <= 0) {
        id = 1;
        while (taken(id))
            ++id;
    }
    auto track = std::make_shared<CompositionTrack>(type, id);
    tracks_.push_back(track);
    return track;
}

std::vector<std::shared_ptr<CompositionTrack>> Composition::tracks(MediaType type) const {
    std::vector<std::shared_ptr<CompositionTrack>> result;
    for (const auto& track : tracks_) {
        if (track->mediaType() == type)
            result.push_back(track);
    }
    return result;
}

Time Composition::duration() const {
    Time longest = Time::zero();
    for (const auto& track : tracks_)
        longest = std::max(longest, track->timeRange().end());
    return longest;
}

std::shared_ptr<Composition> Composition::ofAsset(const std::shared_ptr<Asset>& asset) {
    auto composition = make();
    // A null asset yields an empty composition, not a null pointer.
    if (!asset)
        return composition;
    for (const auto& source : asset->tracks()) {
        if (source->mediaType() != MediaType::Audio && source->mediaType() != MediaType::Video)
            continue;
        // Audio or video with no preferred id is never refused, so the track is not null here.
        auto track = composition->addMutableTrack(source->mediaType());
        track->setPreferredTransform(source->preferredTransform());
        // A track that cannot be taken stays empty; the others still play.
        static_cast<void>(track->insertAsPlayed(source));
    }
    return composition;
}

} // namespace lumora::media
