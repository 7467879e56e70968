#pragma once

#include "kits/ImagePickerController.h"
#include "services/PhotoLibrary.h"

#include <functional>
#include <memory>
#include <string>

namespace lumora::ui {
class ViewController;
}

namespace lumora {

// The one picker of the process, made on first use and never replaced. Its
// settings stay from one use to the next, so every screen configures it
// before presenting it.
std::shared_ptr<kits::ImagePickerController> imagePicker();

// Configures the shared picker for one media type ("public.image" or
// "public.movie") with `delegate`, then `screen` presents it, animated.
void presentConfiguredImagePicker(ui::ViewController& screen,
                                  std::weak_ptr<kits::ImagePickerControllerDelegate> delegate,
                                  const std::string& mediaType);

// The photo-access flow for a status already read: authorized presents at
// once; not determined asks the library and hands the answer to
// `presentIfAuthorized` on the main queue; denied or restricted puts up the
// "Settings" alert on `screen`, whose "Open Settings" runs `openSettings`;
// anything else (limited included) opens nothing.
struct PhotoAccessSteps {
    std::function<void()> present;
    std::function<void(services::AuthorizationStatus, std::function<void()>)> presentIfAuthorized;
    std::function<void()> openSettings;
};
void runPhotoAccessFlow(services::AuthorizationStatus status, ui::ViewController& screen,
                        const PhotoAccessSteps& steps);

// The whole flow with the standard steps: reads the library's status (a
// limited grant reads as authorized) and, when access is or becomes
// granted, presents the configured shared picker on `screen`.
void checkPhotoLibraryAccess(const std::shared_ptr<ui::ViewController>& screen,
                             std::weak_ptr<kits::ImagePickerControllerDelegate> delegate,
                             const std::string& mediaType);

// The authorisation answer's step: on the main queue, runs `present` when
// the status is authorized and nothing otherwise.
void presentPickerIfAuthorized(services::AuthorizationStatus status, std::function<void()> present);

// Opens the platform's settings page for this app; nothing when its
// address does not form a URL.
void openAppSettings();

} // namespace lumora
