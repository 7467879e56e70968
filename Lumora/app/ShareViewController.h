#pragma once

#include "common/ResultScreenFactory.h"
#include "common/ResultScreenTarget.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Url.h"
#include "gfx/Image.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>

namespace lumora::kits {
class OpenInMenu;
}
namespace lumora::media {
class Player;
}
namespace lumora::player {
class PlayerView;
}
namespace lumora::ui {
class Button;
class ImageView;
class View;
} // namespace lumora::ui

namespace lumora {

// The result screen at the end of every road that makes a video or a
// picture: it loops the video or shows the picture, saves it to the photo
// library, shares it, and hands the picture to the five share targets.
class ShareViewController : public ui::ViewController, public ResultScreenTarget {
public:
    static constexpr const char* storyboardIdentifier = resultScreenIdentifier;
    static void registerScene();

    ShareViewController();
    ~ShareViewController() override;

    // Inputs.
    bool isVideo = false;
    std::optional<foundation::Url> videoURL;
    gfx::Image finalImage;

    void receiveResultInputs(const ResultScreenInputs& inputs) override;

    std::shared_ptr<player::PlayerView> vcPlayer;
    std::shared_ptr<media::Player> player;
    // Outlets, owned by the root view.
    ui::View* containerView = nullptr;
    ui::ImageView* finalImageVIew = nullptr;
    // Kept while its menu is up.
    std::shared_ptr<kits::OpenInMenu> documentInteractionController;

    virtual void setupPlayer(const foundation::Url& url, ui::View* container);
    virtual void mediabuttonTapped(ui::Button* sender);
    virtual void shareToInstagram(const gfx::Image& image);
    // From a global queue: starts `screen`'s player on the main queue. It
    // only carries the weak reference, so the screen is never held off the
    // main queue.
    static void playVideo(const std::weak_ptr<ShareViewController>& screen);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void saveBtn(ui::Button* sender);
    void shareBtn(ui::Button* sender);
    void moreAppsBtn(ui::Button* sender);
    void backBtn(ui::Button* sender);

    // The picture save's completion, on the main queue.
    void imageDidFinishSavingWithError(const gfx::Image& image,
                                       const std::optional<foundation::Error>& error,
                                       void* contextInfo);

private:
    std::shared_ptr<ShareViewController> sharedScreen();
    void restartFromBeginning();
    void saveVideo();
    void saveImage();
    bool keepSharedCopy();
    void tellVideoSaved();
    void keepCopy(const foundation::Url& copy, bool onlyShared);
    void shareToFacebook();
    void shareToTwitter();
    void shareToWhatsApp();
    void shareSavedCopy();
    // Says why a target that sends pictures has nothing to send here.
    void tellPicturesOnly(const std::string& why);
    bool hasNothingToShow() const;

    foundation::ObserverToken endOfPlayObserver_;
    // The copy this screen last put in the photo library; sharing hands it
    // on rather than a working file.
    std::optional<foundation::Url> savedCopy_;
    // A copy made to share it that no save has asked for: the next save
    // keeps it rather than writing the same item twice.
    bool savedCopyOnlyShared_ = false;
};

} // namespace lumora
