#pragma once

#include "foundation/Url.h"
#include "services/MediaItem.h"
#include "services/ProcessRunner.h"

#include <memory>
#include <vector>

namespace lumora::services {

// The user's music: the sound files in the desktop's music folder and its
// subfolders, with the title, artist and length their tags give.
class MusicLibrary {
public:
    // Over the desktop's music folder (xdg-user-dir MUSIC, else ~/Music).
    static MusicLibrary& shared();
    explicit MusicLibrary(std::shared_ptr<ProcessRunner> runner);
    // Over a folder of one's choosing.
    explicit MusicLibrary(foundation::Url folder);

    foundation::Url folder() const;
    // Every song, ordered by title; a file that cannot be read is listed
    // with its problem and no asset URL.
    std::vector<MediaItem> items() const;

    // The sound files we offer, by their extension.
    static bool isSoundFile(const foundation::Url& url);

private:
    std::shared_ptr<ProcessRunner> runner_;
    std::optional<foundation::Url> folder_;
};

} // namespace lumora::services
