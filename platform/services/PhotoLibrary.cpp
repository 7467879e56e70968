/*
 * Presents the user's pictures and videos folders as a photo library guarded by one remembered
 * consent. The answer is stored by name in the settings; requestAuthorization queues handlers
 * while a prompt is open, and answered stores the result and calls them all. Reading needs the
 * status to come out Authorized; saving goes through withSaveAccess, which saves at once, refuses,
 * or asks first, then writes into a SavedItemFolder inside the pictures or videos folder. Handlers
 * are run through deliver on a global user-initiated queue rather than on the caller's thread.
 */
#include "services/PhotoLibrary.h"

#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "services/PlatformSettings.h"
#include "services/SavedItemFolder.h"
#include "services/UserFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace lumora::services {

using foundation::Error;
using foundation::Url;
namespace fs = std::filesystem;

namespace {

constexpr const char* errorDomain = "PhotoLibrary";
// Index of "Allow" in the buttons given to the prompter; any other index counts as a refusal.
constexpr size_t allowButton = 1;

// HEIC and HEIF are what phones save photos as by default.
constexpr std::array<const char*, 5> imageExtensions{"jpg", "jpeg", "png", "heic", "heif"};
constexpr std::array<const char*, 7> videoExtensions{"mp4",  "m4v", "mov", "mkv",
                                                     "webm", "avi", "3gp"};

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <size_t N> bool listed(const std::array<const char*, N>& list, const std::string& item) {
    return std::any_of(list.begin(), list.end(), [&](const char* entry) { return item == entry; });
}

// The extension is lowercased without its dot: "IMG_1.HEIC" gives "heic" and so Image; none or an
// unlisted one gives no type, and the file is skipped.
std::optional<AssetMediaType> mediaTypeOf(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.empty())
        return std::nullopt;
    extension = lowercase(extension.substr(1));
    if (listed(imageExtensions, extension))
        return AssetMediaType::Image;
    if (listed(videoExtensions, extension))
        return AssetMediaType::Video;
    return std::nullopt;
}

// A missing key or an unknown name gives NotDetermined, so the user is asked again.
AuthorizationStatus statusFromName(const std::optional<std::string>& name) {
    if (name == "restricted")
        return AuthorizationStatus::Restricted;
    if (name == "denied")
        return AuthorizationStatus::Denied;
    if (name == "authorized")
        return AuthorizationStatus::Authorized;
    if (name == "limited")
        return AuthorizationStatus::Limited;
    return AuthorizationStatus::NotDetermined;
}

// Callers that do not ask about levels see Limited as Authorized.
AuthorizationStatus withoutLevel(AuthorizationStatus status) {
    return status == AuthorizationStatus::Limited ? AuthorizationStatus::Authorized : status;
}

// The type is judged by the leading bytes: the eight-byte PNG signature, or the three bytes a JPEG
// file starts with. Anything else, such as GIF, gives none and the save is refused.
std::optional<std::string> pictureExtension(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof png && std::equal(std::begin(png), std::end(png), bytes.begin()))
        return "png";
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return "jpg";
    return std::nullopt;
}

// Nanoseconds are added as a fraction; a failed stat gives 0, which sorts the file last.
double modificationTime(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

} // namespace

// These names are the ones statusFromName reads back from the settings.
std::string authorizationStatusName(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::Restricted:
        return "restricted";
    case AuthorizationStatus::Denied:
        return "denied";
    case AuthorizationStatus::Authorized:
        return "authorized";
    case AuthorizationStatus::Limited:
        return "limited";
    case AuthorizationStatus::NotDetermined:
        break;
    }
    return "notDetermined";
}

PhotoLibrary& PhotoLibrary::shared() {
    static PhotoLibrary library(Configuration{});
    return library;
}

PhotoLibrary::PhotoLibrary(Configuration configuration) : configuration_(std::move(configuration)) {
    // A null runner is replaced by the system one, so the folder lookups can dereference it.
    if (!configuration_.runner)
        configuration_.runner = ProcessRunner::system();
    // Folders given in the configuration are used as they are; the others are looked up on first
    // use.
    picturesFolder_ = configuration_.picturesFolder;
    videosFolder_ = configuration_.videosFolder;
}

foundation::UserDefaults& PhotoLibrary::settings() const {
    return configuration_.settings ? *configuration_.settings : PlatformSettings::shared();
}

AuthorizationStatus PhotoLibrary::storedStatus() const {
    return statusFromName(settings().stringForKey(PlatformSettings::photoLibraryAuthorizationKey));
}

AuthorizationStatus PhotoLibrary::authorizationStatus() const {
    return withoutLevel(storedStatus());
}

// Keeps Limited as it is, unlike the overload without a level.
AuthorizationStatus PhotoLibrary::authorizationStatus(AccessLevel) const {
    // One answer covers adding and reading alike.
    return storedStatus();
}

// Every handler and save runs through here, on a background queue, never inside the caller's call.
void PhotoLibrary::deliver(std::function<void()> work) {
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated).async(std::move(work));
}

void PhotoLibrary::requestAuthorization(AuthorizationHandler handler) {
    {
        std::unique_lock lock(mutex_);
        // Read under the lock answered writes under, so a request either sees the stored answer or
        // joins the waiting list before answered empties it.
        AuthorizationStatus status = storedStatus();
        if (status != AuthorizationStatus::NotDetermined) {
            lock.unlock();
            deliver([handler, status] {
                if (handler)
                    handler(withoutLevel(status));
            });
            return;
        }
        waiting_.push_back(std::move(handler));
        // Only the first waiting request opens the prompt; later ones wait for its answer.
        if (asking_)
            return;
        asking_ = true;
    }
    // Called outside the lock, since the prompter may answer at once on this thread and answered
    // takes the lock.
    askUser();
}

void PhotoLibrary::askUser() {
    // The answer callback captures this, so the library has to outlive the prompt.
    auto prompter = configuration_.prompter ? configuration_.prompter : ConsentPrompter::shared();
    prompter->ask("Allow Lumora to use your pictures and videos?",
                  "Lumora opens the pictures and videos you pick and saves what you make in a "
                  "Lumora folder inside your Pictures and Videos folders.",
                  {"Don't Allow", "Allow"}, [this](size_t button) {
                      // notAsked stores nothing, so the next request asks again, while the waiting
                      // handlers get NotDetermined.
                      if (button == ConsentPrompter::notAsked)
                          answered(AuthorizationStatus::NotDetermined);
                      else
                          answered(button == allowButton ? AuthorizationStatus::Authorized
                                                         : AuthorizationStatus::Denied);
                  });
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    settings().setString(PlatformSettings::photoLibraryAuthorizationKey,
                         authorizationStatusName(status));
}

void PhotoLibrary::answered(AuthorizationStatus status) {
    std::vector<AuthorizationHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        if (status != AuthorizationStatus::NotDetermined)
            settings().setString(PlatformSettings::photoLibraryAuthorizationKey,
                                 authorizationStatusName(status));
        asking_ = false;
        // Handlers are taken out under the lock and called after it, so one that requests again
        // starts a fresh round.
        handlers.swap(waiting_);
    }
    for (auto& handler : handlers)
        deliver([handler, status] {
            if (handler)
                handler(withoutLevel(status));
        });
}

size_t PhotoLibrary::removeStaleSaves() const {
    size_t removed = 0;
    // The stale writes of both folders are counted together.
    for (const Url& root : {picturesFolder(), videosFolder()})
        removed += SavedItemFolder(root).removeStaleWrites();
    return removed;
}

Url PhotoLibrary::picturesFolder() const {
    std::lock_guard lock(mutex_);
    // Looked up once through the runner and cached for later calls.
    if (!picturesFolder_)
        picturesFolder_ = UserFolders::pictures(*configuration_.runner);
    return *picturesFolder_;
}

Url PhotoLibrary::videosFolder() const {
    std::lock_guard lock(mutex_);
    if (!videosFolder_)
        videosFolder_ = UserFolders::videos(*configuration_.runner);
    return *videosFolder_;
}

std::vector<PhotoAsset> PhotoLibrary::fetchAssets(AssetMediaType type) const {
    // Limited comes out as Authorized here; any other status gives an empty list without asking.
    if (authorizationStatus() != AuthorizationStatus::Authorized)
        return {};
    std::vector<PhotoAsset> assets;
    std::set<std::string> seen;
    for (const Url& root : {picturesFolder(), videosFolder()}) {
        std::error_code error;
        fs::recursive_directory_iterator walk(root.path(),
                                              fs::directory_options::skip_permission_denied, error);
        if (error)
            continue;
        for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
            if (error)
                break;
            const fs::path& path = walk->path();
            // Hidden entries are skipped, and hidden folders are not entered at all.
            if (path.filename().string().starts_with(".")) {
                if (walk->is_directory(error))
                    walk.disable_recursion_pending();
                continue;
            }
            if (!walk->is_regular_file(error))
                continue;
            auto kind = mediaTypeOf(path);
            if (kind != type)
                continue;
            // The resolved path is the identifier, so a file reached twice, through a link or a
            // folder inside the other, is listed once.
            std::string identifier = fs::weakly_canonical(path, error).string();
            if (error || !seen.insert(identifier).second)
                continue;
            assets.push_back({identifier, Url::fileUrl(identifier), type, modificationTime(path)});
        }
    }
    // Newest first; equal times fall back to the path, so the order is the same on every call.
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate != b.creationDate)
            return a.creationDate > b.creationDate;
        return a.localIdentifier < b.localIdentifier;
    });
    return assets;
}

void PhotoLibrary::withSaveAccess(std::function<void()> save, SavedItemHandler handler) {
    auto refuse = [handler] {
        if (handler)
            handler(Error{errorDomain, EACCES,
                          "Lumora may not add to your photo library. You can allow it "
                          "in Settings."});
    };
    // Limited counts as leave to add here, since the level is kept.
    AuthorizationStatus status = authorizationStatus(AccessLevel::AddOnly);
    if (status == AuthorizationStatus::Authorized || status == AuthorizationStatus::Limited) {
        deliver(std::move(save));
        return;
    }
    if (status != AuthorizationStatus::NotDetermined) {
        deliver(refuse);
        return;
    }
    // requestAuthorization hands on statuses without the level, so only Authorized saves; Denied,
    // Restricted or an unanswered prompt refuse.
    requestAuthorization([save = std::move(save), refuse](AuthorizationStatus answer) {
        if (answer == AuthorizationStatus::Authorized)
            save();
        else
            refuse();
    });
}

PhotoLibrary::SavedItemHandler PhotoLibrary::reportingSuccess(SaveHandler handler) {
    // A stored URL becomes (true, none); a failure becomes (false, its error).
    return [handler = std::move(handler)](foundation::Result<Url> saved) {
        if (handler)
            handler(saved.ok(), saved ? std::nullopt : std::optional<Error>(saved.error()));
    };
}

void PhotoLibrary::saveImageData(std::vector<uint8_t> bytes, SaveHandler handler) {
    saveImageData(std::move(bytes), reportingSuccess(std::move(handler)));
}

void PhotoLibrary::saveImageData(std::vector<uint8_t> bytes, SavedItemHandler handler) {
    // Data that is not JPEG or PNG is refused with EINVAL before consent is checked.
    auto extension = pictureExtension(bytes);
    if (!extension) {
        deliver([handler] {
            if (handler)
                handler(Error{errorDomain, EINVAL, "The picture is not a JPEG or PNG file"});
        });
        return;
    }
    SavedItemFolder folder(picturesFolder());
    // The bytes move into the save, and the target folder is the one known when the call was made.
    auto save = [folder, extension = *extension, bytes = std::move(bytes), handler] {
        auto saved = folder.store(extension, [&](const Url& temporary) {
            return foundation::FileManager::defaultManager().writeAtomically(bytes, temporary);
        });
        if (!saved)
            foundation::log("Could not save the picture: " + saved.error().description());
        if (handler)
            handler(std::move(saved));
    };
    withSaveAccess(std::move(save), handler);
}

void PhotoLibrary::fetchImage(const PhotoAsset& asset, ImageHandler handler) const {
    // Permission is decided now, not when the work runs; a refused, video or non-file asset gives
    // the handler no image.
    bool allowed = authorizationStatus() == AuthorizationStatus::Authorized;
    deliver([asset, handler, allowed] {
        std::optional<gfx::Image> image;
        if (allowed && asset.mediaType == AssetMediaType::Image && asset.url.isFileUrl())
            image = gfx::Image::fromFile(asset.url.path());
        if (handler)
            handler(std::move(image));
    });
}

void PhotoLibrary::saveImage(const gfx::Image& image, SaveHandler handler) {
    saveImage(image, reportingSuccess(std::move(handler)));
}

void PhotoLibrary::saveImage(const gfx::Image& image, SavedItemHandler handler) {
    // Encoded as PNG, so saveImageData always finds a PNG signature and stores a png file.
    auto png = image.pngData();
    if (!png) {
        deliver([handler] {
            if (handler)
                handler(Error{errorDomain, EINVAL, "There is no picture to save"});
        });
        return;
    }
    saveImageData(std::move(*png), std::move(handler));
}

void PhotoLibrary::saveVideo(const Url& file, SaveHandler handler) {
    saveVideo(file, reportingSuccess(std::move(handler)));
}

void PhotoLibrary::saveVideo(const Url& file, SavedItemHandler handler) {
    SavedItemFolder folder(videosFolder());
    // "MP4" gives "mp4", and a file with no extension is stored as "mov".
    std::string extension = lowercase(file.pathExtension());
    if (extension.empty())
        extension = "mov";
    auto save = [folder, file, extension, handler] {
        auto saved = folder.storeCopy(file, extension, "video");
        if (!saved)
            foundation::log("Could not save the video: " + saved.error().description());
        if (handler)
            handler(std::move(saved));
    };
    withSaveAccess(std::move(save), handler);
}

} // namespace lumora::services
