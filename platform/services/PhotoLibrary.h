#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "foundation/UserDefaults.h"
#include "gfx/Image.h"
#include "services/ConsentPrompter.h"
#include "services/PhotoAsset.h"
#include "services/ProcessRunner.h"
#include "services/SavedItemFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora::services {

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized, Limited };
enum class AccessLevel { AddOnly, ReadWrite };

// The user's pictures and videos, with the access the user granted the app.
// The library is the pictures and videos folders; what the app saves goes to
// a "Lumora" folder inside them and never replaces a file. The answer to the
// access question is kept in the platform settings. Completions run on a
// global queue of the library's own, never on the main queue.
class PhotoLibrary {
public:
    using AuthorizationHandler = std::function<void(AuthorizationStatus)>;
    using ImageHandler = std::function<void(std::optional<gfx::Image>)>;
    using SaveHandler =
        std::function<void(bool success, const std::optional<foundation::Error>& error)>;
    // Told where the saved item landed, or why nothing was saved.
    using SavedItemHandler = std::function<void(foundation::Result<foundation::Url>)>;

    struct Configuration {
        // Where the access answer is kept; the platform settings when null.
        foundation::UserDefaults* settings = nullptr;
        // Who asks the user; ConsentPrompter::shared() at the time of asking
        // when null.
        std::shared_ptr<ConsentPrompter> prompter;
        // Runs xdg-user-dir; the system runner when null.
        std::shared_ptr<ProcessRunner> runner;
        // The folders; asked of the desktop when absent.
        std::optional<foundation::Url> picturesFolder;
        std::optional<foundation::Url> videosFolder;
    };

    static constexpr const char* savedItemsFolderName = SavedItemFolder::name;

    static PhotoLibrary& shared();
    explicit PhotoLibrary(Configuration configuration);

    // Without an access level, a limited grant reads as authorized.
    AuthorizationStatus authorizationStatus() const;
    AuthorizationStatus authorizationStatus(AccessLevel level) const;
    // Asks the user when nothing has been decided yet, keeps the answer, and
    // calls the handler with the status (a limited grant reads as
    // authorized). Requests made while the question is up share its answer.
    void requestAuthorization(AuthorizationHandler handler);
    // The user's own choice on the platform settings page; kept like an
    // answer to the question.
    void setAuthorizationStatus(AuthorizationStatus status);

    // The library's items of one kind, newest first; nothing without access.
    std::vector<PhotoAsset> fetchAssets(AssetMediaType type) const;

    // The asset's picture at its stored size, with its orientation tag
    // kept (a HEIC photo comes upright, as its container says); nothing
    // for a video, a file that is no readable picture, or without access.
    // The handler is called once, on the library's queue.
    void fetchImage(const PhotoAsset& asset, ImageHandler handler) const;

    // Adds a JPEG or PNG picture, or a copy of a video file, to the Lumora
    // folder under a new name. Asks for access first when nothing has been
    // decided; a refusal is reported as an error.
    void saveImageData(std::vector<uint8_t> bytes, SaveHandler handler);
    // Saves the picture as PNG, so a transparent picture stays transparent.
    void saveImage(const gfx::Image& image, SaveHandler handler);
    void saveVideo(const foundation::Url& file, SaveHandler handler);
    // The same saves, telling where the new item is, so it can be handed on.
    void saveImage(const gfx::Image& image, SavedItemHandler handler);
    void saveVideo(const foundation::Url& file, SavedItemHandler handler);

    foundation::Url picturesFolder() const;
    foundation::Url videosFolder() const;

    // Removes the hidden partial files of saves that a killed run left in
    // the two "Lumora" folders; returns how many.
    size_t removeStaleSaves() const;

    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

private:
    foundation::UserDefaults& settings() const;
    AuthorizationStatus storedStatus() const;
    void askUser();
    void answered(AuthorizationStatus status);
    // Runs the save once access is settled, on the library's queue.
    void withSaveAccess(std::function<void()> save, SavedItemHandler handler);
    void saveImageData(std::vector<uint8_t> bytes, SavedItemHandler handler);
    static SavedItemHandler reportingSuccess(SaveHandler handler);
    static void deliver(std::function<void()> work);

    Configuration configuration_;
    mutable std::mutex mutex_;
    bool asking_ = false;
    std::vector<AuthorizationHandler> waiting_;
    mutable std::optional<foundation::Url> picturesFolder_;
    mutable std::optional<foundation::Url> videosFolder_;
};

std::string authorizationStatusName(AuthorizationStatus status);

} // namespace lumora::services
