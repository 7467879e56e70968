/*
 * Lists the sound files under a music folder as media items. items walks the folder and its
 * subfolders, keeps files whose extension is a known sound extension, reads the tags of each and
 * sorts the result by title regardless of case. The folder is either fixed at construction or
 * asked of the desktop through the runner each time folder() is called.
 */
#include "services/MusicLibrary.h"

#include "media/AssetMetadata.h"
#include "services/UserFolders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace lumora::services {

namespace {

std::string lowercase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A song without a title tag goes by its file name.
std::string fileTitle(const foundation::Url& url) {
    return std::filesystem::path(url.path()).stem().string();
}

// A file whose tags cannot be read is still listed, titled by its file name, with a problem and no
// asset URL, so the caller can show why it cannot be played.
MediaItem itemFor(const foundation::Url& file) {
    MediaItem item;
    item.file = file;
    auto metadata = media::AssetMetadata::read(file);
    if (!metadata) {
        item.title = fileTitle(file);
        item.problem = "This song cannot be read.";
        return item;
    }
    item.assetURL = file;
    // An empty title tag falls back to the name: "Track 01.flac" gives "Track 01".
    item.title = metadata->title.empty() ? fileTitle(file) : metadata->title;
    item.artist = metadata->artist;
    item.playbackDuration = metadata->durationSeconds;
    return item;
}

} // namespace

MusicLibrary& MusicLibrary::shared() {
    static MusicLibrary library(ProcessRunner::system());
    return library;
}

MusicLibrary::MusicLibrary(std::shared_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}

MusicLibrary::MusicLibrary(foundation::Url folder) : folder_(std::move(folder)) {}

foundation::Url MusicLibrary::folder() const {
    if (folder_)
        return *folder_;
    // Reached only by the runner constructor, since the folder constructor always sets folder_.
    return UserFolders::folder("MUSIC", "Music", *runner_);
}

bool MusicLibrary::isSoundFile(const foundation::Url& url) {
    static constexpr std::array<std::string_view, 8> extensions{".mp3", ".m4a", ".aac",  ".flac",
                                                                ".ogg", ".oga", ".opus", ".wav"};
    // Compared lowercased with its dot, so "Song.MP3" gives ".mp3".
    std::string extension = lowercase(std::filesystem::path(url.path()).extension().string());
    return std::ranges::find(extensions, extension) != extensions.end();
}

std::vector<MediaItem> MusicLibrary::items() const {
    std::vector<MediaItem> found;
    std::error_code error;
    namespace fs = std::filesystem;
    // Links are not followed, so a link to a folder above cannot loop.
    fs::recursive_directory_iterator walk(folder().path(),
                                          fs::directory_options::skip_permission_denied, error);
    // Any error, opening the folder or stepping through it, ends the walk; the songs found so far
    // are still sorted and returned.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!walk->is_regular_file(error))
            continue;
        auto file = foundation::Url::fileUrl(walk->path().string());
        if (isSoundFile(file))
            found.push_back(itemFor(file));
    }
    // Titles that differ only in case have no set order among themselves.
    std::ranges::sort(found, [](const MediaItem& a, const MediaItem& b) {
        return lowercase(a.title) < lowercase(b.title);
    });
    return found;
}

} // namespace lumora::services
