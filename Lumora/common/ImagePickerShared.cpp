/*
 * Shares one image picker across screens and puts the photo library permission in front of it.
 * checkPhotoLibraryAccess builds the steps: show the picker, show it only once authorised, and
 * open settings. It passes them with the current status to runPhotoAccessFlow, which shows the
 * picker, asks for permission or offers the settings. After a first request, the answer is posted
 * to the main queue twice before the picker appears.
 */
#include "common/ImagePickerShared.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "media/ImageGenerator.h"
#include "services/Application.h"
#include "ui/AlertController.h"
#include "ui/ViewController.h"

namespace lumora {

namespace {

// The picker's grid shows a video by its first picture, upright.
std::optional<gfx::Image> firstPicture(const foundation::Url& file, gfx::Size) {
    // The requested size is ignored; a missing asset, generator or picture at time zero gives no
    // thumbnail.
    auto asset = media::Asset::make(file);
    if (!asset)
        return std::nullopt;
    auto generator = media::ImageGenerator::make(asset);
    if (!generator)
        return std::nullopt;
    generator->setAppliesPreferredTrackTransform(true);
    auto picture = generator->copyImage(media::Time::zero());
    if (!picture)
        return std::nullopt;
    return std::move(picture.value());
}

std::shared_ptr<kits::ImagePickerController> makeImagePicker() {
    kits::ImagePickerController::setVideoThumbnailMaker(firstPicture);
    return std::make_shared<kits::ImagePickerController>();
}

} // namespace

std::shared_ptr<kits::ImagePickerController> imagePicker() {
    // Built once, on first use, which is also when the video thumbnail maker is installed; later
    // calls return the same picker.
    static const auto picker = makeImagePicker();
    return picker;
}

void presentConfiguredImagePicker(ui::ViewController& screen,
                                  std::weak_ptr<kits::ImagePickerControllerDelegate> delegate,
                                  const std::string& mediaType) {
    auto picker = imagePicker();
    if (picker->presentingViewController()) {
        // Still up from an earlier tap: showing it twice would tear it out
        // of the screen presenting it.
        foundation::log("The image picker is already on screen");
        return;
    }
    // The delegate and media type are set on each call, so each presentation replaces the last
    // caller's.
    picker->setDelegate(std::move(delegate));
    picker->setAllowsEditing(false);
    picker->setMediaTypes({mediaType});
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    picker->setSourceType(kits::ImagePickerSourceType::PhotoLibrary);
    screen.present(picker, true);
}

void runPhotoAccessFlow(services::AuthorizationStatus status, ui::ViewController& screen,
                        const PhotoAccessSteps& steps) {
    using services::AuthorizationStatus;
    switch (status) {
    case AuthorizationStatus::Authorized:
        if (steps.present)
            steps.present();
        return;
    case AuthorizationStatus::NotDetermined:
        // The answer comes on the library's queue; the steps reach their
        // screen on the main queue, the only place it may be held.
        services::PhotoLibrary::shared().requestAuthorization(
            [present = steps.present,
             presentIfAuthorized = steps.presentIfAuthorized](AuthorizationStatus answer) {
                // presentIfAuthorized decides from the answer; without one nothing is shown.
                foundation::DispatchQueue::main().async([present, presentIfAuthorized, answer] {
                    if (presentIfAuthorized)
                        presentIfAuthorized(answer, present);
                });
            });
        return;
    case AuthorizationStatus::Denied:
    case AuthorizationStatus::Restricted: {
        // Cancel has no handler; Open Settings calls openSettings only when one was given.
        auto alert = ui::AlertController::make(
            std::string("Settings"),
            std::string("Please modify your settings and allow library access."));
        alert->addAction({std::string("Open Settings"), ui::AlertActionStyle::Default,
                          [openSettings = steps.openSettings](const ui::AlertAction&) {
                              if (openSettings)
                                  openSettings();
                          }});
        alert->addAction({std::string("Cancel"), ui::AlertActionStyle::Default, {}});
        screen.present(alert, true);
        return;
    }
    // Limited access neither shows the picker nor alerts.
    case AuthorizationStatus::Limited:
        return;
    }
}

void checkPhotoLibraryAccess(const std::shared_ptr<ui::ViewController>& screen,
                             std::weak_ptr<kits::ImagePickerControllerDelegate> delegate,
                             const std::string& mediaType) {
    if (!screen)
        return;
    // The steps hold the screen weakly, so a screen closed while the permission question is up
    // gets no picker.
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    PhotoAccessSteps steps;
    steps.present = [weakScreen, delegate, mediaType] {
        if (auto shown = weakScreen.lock())
            presentConfiguredImagePicker(*shown, delegate, mediaType);
    };
    steps.presentIfAuthorized = presentPickerIfAuthorized;
    steps.openSettings = openAppSettings;
    runPhotoAccessFlow(services::PhotoLibrary::shared().authorizationStatus(), *screen, steps);
}

void presentPickerIfAuthorized(services::AuthorizationStatus status,
                               std::function<void()> present) {
    foundation::DispatchQueue::main().async([status, present = std::move(present)] {
        // Any other answer, Limited included, ends without a word.
        if (status == services::AuthorizationStatus::Authorized && present)
            present();
    });
}

void openAppSettings() {
    // A settings address that doesn't parse leaves nothing opened.
    auto url = foundation::Url::parse(services::Application::openSettingsURLString);
    if (!url)
        return;
    services::Application::shared().openURL(*url);
}

} // namespace lumora
