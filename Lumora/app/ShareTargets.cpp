/*
 * Implements the social share buttons of ShareViewController. mediabuttonTapped maps tags 1 to 5
 * to a target, and a video screen is turned away from the picture-only targets with an alert.
 * Instagram and Twitter are offered only when their app can be opened, Facebook only when its app
 * can be opened and it has a compose sheet. Each target then either presents a compose sheet with
 * the picture, or writes the picture to a JPEG file and offers it through an open-in menu kept in
 * documentInteractionController.
 */
#include "app/ShareViewController.h"
#include "common/PresentAlert.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "kits/ComposeSheet.h"
#include "kits/OpenInMenu.h"
#include "services/Application.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace lumora {

namespace {

using kits::ComposeServiceType;
using kits::ComposeSheet;

// An address that does not parse counts as not openable.
bool canOpen(const char* address) {
    auto url = foundation::Url::parse(address);
    return url && services::Application::shared().canOpenURL(*url);
}

// The "OK" handler is empty, so the alert only informs.
void messageOk(ui::ViewController& screen, const std::string& message) {
    presentAlert(screen, std::string("Message !"), message, {std::string("OK")},
                 {[](const ui::AlertAction&) {}});
}

// Built in place rather than through presentAlert: one plain "OK".
void loginMessage(ui::ViewController& screen, const std::string& message) {
    auto alert = ui::AlertController::make(std::string("Message !"), message);
    alert->addAction({std::string("OK"), ui::AlertActionStyle::Default, {}});
    screen.present(alert, true);
}

// Writes the JPEG in one step; nothing is handed over after a failure.
std::optional<foundation::Url> writeJpeg(const gfx::Image& image, double quality,
                                         const foundation::Url& url) {
    // An empty picture, or one with no JPEG form, gives nullopt without a log line; only a failed
    // write is logged.
    auto jpeg = image.isEmpty() ? std::nullopt : image.jpegData(quality);
    if (!jpeg)
        return std::nullopt;
    if (auto written = foundation::FileManager::defaultManager().writeAtomically(*jpeg, url);
        !written) {
        foundation::log("ShareViewController: " + url.lastPathComponent() +
                        " could not be written: " + written.error().description());
        return std::nullopt;
    }
    return url;
}

} // namespace

// A null sender and tags outside 1 to 5 do nothing. Tags 1 and 3 go ahead on a video screen too,
// with finalImage as it stands.
void ShareViewController::mediabuttonTapped(ui::Button* sender) {
    if (!sender)
        return;
    switch (sender->tag()) {
    case 1:
        shareToFacebook();
        return;
    case 2:
        if (isVideo)
            tellPicturesOnly("Only a picture can go to Instagram from here.");
        else
            shareToInstagram(finalImage);
        return;
    case 3:
        shareToTwitter();
        return;
    case 4:
        if (isVideo)
            tellPicturesOnly("Only a picture can go to WhatsApp from here.");
        else
            shareToWhatsApp();
        return;
    case 5:
        if (isVideo)
            tellPicturesOnly("This button shares pictures only.");
        else
            shareSavedCopy();
        return;
    default:
        return;
    }
}

void ShareViewController::shareToFacebook() {
    if (!canOpen("fb://")) {
        messageOk(*this, "Please install Facebook to share Photo.");
        return;
    }
    // The first sheet carries the picture. When none can be made, an unavailable service gets the
    // login alert. Otherwise one more sheet is asked for and shown without the picture, and a
    // second failure is only logged.
    if (auto sheet =
            ComposeSheet::composeViewControllerForServiceType(ComposeServiceType::Facebook)) {
        sheet->addImage(finalImage);
        present(sheet, true);
        return;
    }
    if (!ComposeSheet::isAvailableForServiceType(ComposeServiceType::Facebook)) {
        loginMessage(*this, "Login to Facebook first.");
        return;
    }
    if (auto sheet =
            ComposeSheet::composeViewControllerForServiceType(ComposeServiceType::Facebook))
        present(sheet, true);
    else
        foundation::log("ShareViewController: the Facebook sheet could not be made");
}

void ShareViewController::shareToTwitter() {
    if (!canOpen("twitter://")) {
        messageOk(*this, "Please install Twitter to share Photo.");
        return;
    }
    // The sheet is checked only after the app check, so a missing app gets the install message
    // rather than the login one.
    auto sheet = ComposeSheet::composeViewControllerForServiceType(ComposeServiceType::Twitter);
    if (!sheet) {
        // The desktop has no Twitter sheet: say so, as Facebook does.
        loginMessage(*this, "Login to Twitter first.");
        return;
    }
    sheet->addImage(finalImage);
    present(sheet, true);
}

// The picture is written at full quality into the temporary directory. The menu controller is kept
// in documentInteractionController, so it outlives this call while the menu is up.
void ShareViewController::shareToInstagram(const gfx::Image& image) {
    if (!canOpen("instagram://app")) {
        messageOk(*this, "Please install Instagram to share Photo.");
        return;
    }
    auto& files = foundation::FileManager::defaultManager();
    auto file = writeJpeg(
        image, 1.0, foundation::Url::fileUrl(files.temporaryDirectory().path() + "instagram.ig"));
    if (!file)
        return;
    documentInteractionController = kits::OpenInMenu::interactionControllerWithURL(*file);
    documentInteractionController->setUTI("com.instagram.photo");
    documentInteractionController->presentOpenInMenuFromRect(view()->frame(), *view(), true);
}

// Takes the picture from finalImageVIew, not finalImage, at quality 0.5, and returns silently when
// the view or its picture is missing.
void ShareViewController::shareToWhatsApp() {
    if (!finalImageVIew || !finalImageVIew->image())
        return;
    auto& files = foundation::FileManager::defaultManager();
    files.documentsDirectory(); // made on first use; the file goes inside
    auto file = writeJpeg(
        *finalImageVIew->image(), 0.5,
        foundation::Url::fileUrl(files.homeDirectory().path() + "/Documents/whatsAppTmp.wai"));
    if (!file)
        return;
    documentInteractionController = kits::OpenInMenu::interactionControllerWithURL(*file);
    documentInteractionController->setUTI("net.whatsapp.image");
    // Presented from an empty rectangle, where the Instagram menu uses the view's frame.
    documentInteractionController->presentOpenInMenuFromRect({}, *view(), true);
}

// These targets carry the screen's picture, which a video screen does not
// have; the video goes through the share button.
void ShareViewController::tellPicturesOnly(const std::string& why) {
    presentAlert(*this, std::string("Pictures only"), why + " Tap Share to send this video.",
                 {std::string("OK")}, {[](const ui::AlertAction&) {}});
}

} // namespace lumora
