#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Time.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::media {

// A media file seen as timed tracks. Making one reads nothing; the file is
// read once, on the first question asked of it, from whichever thread asks.
// A file that cannot be read gives an asset with an error and no tracks.
class Asset : public std::enable_shared_from_this<Asset> {
public:
    static std::shared_ptr<Asset> make(const foundation::Url& url);

    const foundation::Url& url() const { return url_; }

    // Every track, in file order.
    std::vector<std::shared_ptr<AssetTrack>> tracks() const;
    // The tracks of one media type, in file order.
    std::vector<std::shared_ptr<AssetTrack>> tracks(MediaType type) const;
    std::shared_ptr<AssetTrack> track(int trackId) const;
    // The end of the longest track (zero when there is none).
    Time duration() const;
    // Where the clip's first picture lies on the file's time line, the
    // time every track and export counts from: the earliest start of the
    // video tracks' held ranges. Nothing when no video track holds a
    // sample. Reads the video tracks' sample times on first use.
    std::optional<Time> firstPictureTime() const;
    // Why the file could not be read; nothing when it could.
    std::optional<foundation::Error> error() const;
    // Reads the file now (otherwise done on first use).
    void load() const;

    // Only make() can name the key: an asset always lives in a shared_ptr,
    // whose ownership its tracks share.
    class Key {
        friend class Asset;
        explicit Key() = default;
    };
    Asset(const foundation::Url& url, Key);

private:
    struct Loaded {
        // Filled once while loading and never changed after, so the tracks
        // stay where they are for as long as the asset lives.
        std::vector<AssetTrack> tracks;
        Time duration = Time::zero();
        std::optional<foundation::Error> error;
    };
    const Loaded& loaded() const;
    // A handle to one of our tracks that shares our ownership.
    std::shared_ptr<AssetTrack> handle(AssetTrack& track) const;

    foundation::Url url_;
    mutable std::once_flag once_;
    mutable Loaded loaded_;
};

} // namespace lumora::media
