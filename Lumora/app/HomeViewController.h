#pragma once

#include "common/HomeRouteInputs.h"
#include "engine/SoundtrackExtraction.h"
#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Image.h"
#include "kits/ImagePickerControllerDelegate.h"
#include "services/PhotoLibrary.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora::media {
class ExportSession;
}
namespace lumora::ui {
class Button;
class ImageView;
} // namespace lumora::ui

namespace lumora {

// The hub: feature buttons tagged 1 to 6 run the photo-access flow and the
// shared picker; a pick is routed by the tag to the editor, the photo tool,
// the clip arranger or the soundtrack extraction. The store button opens
// the page of the maker's other apps.
class HomeViewController : public ui::ViewController, public kits::ImagePickerControllerDelegate {
public:
    static constexpr const char* storyboardIdentifier = "HomeViewController";
    // Registers this screen in the main storyboard.
    static void registerScene();

    HomeViewController();

    // Outlets, owned by the root view.
    ui::ImageView* homeBg = nullptr;
    ui::Button* premiumBtn = nullptr;
    // The main screen's height in points when this screen was made.
    const double height;
    // The tag of the last feature button tapped.
    int btnTag = 0;

    virtual void checkPhotoLibraryAccess();
    virtual void requestPickedImage(const kits::ImagePickerInfo& info);

    ui::StatusBarStyle preferredStatusBarStyle() const override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void backplayBtn(ui::Button* sender);
    void preBtn(ui::Button* sender);

    // Photo-access flow.
    void presentPickerIfAuthorized(services::AuthorizationStatus status,
                                   std::function<void()> present);
    void presentImagePicker();
    void presentVideoPicker();
    void openAppSettings();

    // Picker delegate.
    void imagePickerControllerDidCancel(kits::ImagePickerController& picker) override;
    void imagePickerControllerDidFinishPicking(kits::ImagePickerController& picker,
                                               const kits::ImagePickerInfo& info) override;

    // Routing.
    void openPickedVideo(std::optional<foundation::Url> url);
    void showBackgroundRemover(gfx::Image image);
    // The soundtrack extraction (tag 6) under the progress indicator, ending
    // in the audio result screen.
    void startSoundtrackExtraction(std::optional<foundation::Url> url);
    // On the export's queue: converts "out.m4a" with `convert`, then opens
    // the audio result screen on the main queue, or fails the step. Of the
    // screen it has only `home`, which it reaches on the main queue alone,
    // so the screen is never held, nor let go, anywhere else.
    static void audioExportDidFinish(const media::ExportSession& exporter,
                                     const foundation::Url& m4aURL, const AudioConverter& convert,
                                     const std::weak_ptr<HomeViewController>& home);
    // Converts "out.m4a" into the AIFF file.
    [[nodiscard]] static foundation::Result<void> convertAudio(const foundation::Url& inputURL,
                                                               const foundation::Url& outputURL);
    // What converts the soundtrack, taken when the extraction starts; it
    // runs on the export's queue and must not hold the screen.
    virtual AudioConverter soundtrackConverter() const;
    void showAudioShare(foundation::Url audioURL);

private:
    std::shared_ptr<HomeViewController> sharedHome();
    // Instantiates a scene, hands it the inputs and pushes it; a scene that
    // does not exist yet is logged and nothing is pushed.
    bool pushScene(const std::string& identifier, const HomeRouteInputs& inputs);
    // Main queue: the indicator down and a short word on what went wrong.
    void soundtrackExtractionFailed(bool videoHasNoSound);
    // Main queue: a picked picture that is damaged or of a kind we cannot
    // read gets a word instead of nothing.
    void pictureCouldNotBeOpened();
    void presentPicker(const std::string& mediaType);
};

} // namespace lumora
