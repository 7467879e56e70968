/*
 * Builds the home screen and sends each pick where its feature card says. A card tap stores the
 * card's tag in btnTag, and every later step reads it: the photo-access flow chooses the image or
 * video picker, the picker callback chooses what to carry past the dismissal, and openPickedVideo
 * chooses a pushed scene or the soundtrack extraction. The extraction waits for the shared working
 * files, then exports and converts off the main queue. It returns to the main queue to push the
 * audio screen or show a toast. Closures that outlive a call hold the screen only weakly, so a
 * closed screen just drops their result.
 */
#include "app/HomeViewController.h"

#include "app/UsageCounter.h"
#include "common/HomeRouteTarget.h"
#include "common/ImagePickerShared.h"
#include "engine/SoundtrackExport.h"
#include "engine/SoundtrackExtraction.h"
#include "engine/WorkingFiles.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "kits/ImagePickerController.h"
#include "kits/ProgressHud.h"
#include "kits/Toast.h"
#include "media/ExportSession.h"
#include "services/Application.h"
#include "services/PlatformSettings.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// A home card. Its tag is both the button's tag and the routing key later read from btnTag;
// picture names the image asset and title the card's label.
struct Feature {
    int tag;
    const char* picture;
    const char* title;
};

// The order sets the grid: entry i lands in column i % 2 and row i / 2, so tags 1 and 2 fill the
// top row and tags 5 and 6 the bottom one.
constexpr std::array<Feature, 6> features{{
    {1, "homeReverse", "Reverse Video"},
    {2, "homePhoto", "Photo Cut-Out"},
    {3, "homeMerge", "Merge Clips"},
    {4, "homeSticker", "Stickers"},
    {5, "homeText", "Text"},
    {6, "homeAudio", "Extract Audio"},
}};

// Screens at least this tall get the lower heading (top 54 instead of 30) and the "homebgX"
// background.
constexpr double tallScreenHeight = 812;
constexpr double sideMargin = 20;
constexpr double gap = 16;
constexpr double iconSide = 64;

// A feature card: the picture above its title, on a light rounded tile.
class FeatureButton : public ui::Button {
public:
    // Centres the picture and title as one block, side + 34 points high: a 10-point gap plus the
    // 24-point title. For a 159.5 x 160 card, side = min(64, 159.5, 88) = 64 and top = (160 - 64 -
    // 34) / 2 = 31. The picture then sits at x 47.75, y 31, and the title at y 105, 143.5 wide.
    void layoutSubviews() override {
        Button::layoutSubviews();
        gfx::Rect area = bounds();
        double side = std::min({iconSide, area.size.width, area.size.height * 0.55});
        double top = (area.size.height - side - 34) / 2;
        imageView()->setFrame({area.midX() - side / 2, top, side, side});
        titleLabel()->setFrame({8, top + side + 10, area.size.width - 16, 24});
    }
};

} // namespace

// The factory makes a new screen on each lookup and owns it through a shared_ptr, which sharedHome
// and the weak captures rely on.
void HomeViewController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<HomeViewController>(); });
}

HomeViewController::HomeViewController() : height(ui::Screen::main().bounds().size.height) {}

// Valid only while a shared_ptr owns the screen; the cast holds because this object is itself a
// HomeViewController.
std::shared_ptr<HomeViewController> HomeViewController::sharedHome() {
    return std::static_pointer_cast<HomeViewController>(shared_from_this());
}

ui::StatusBarStyle HomeViewController::preferredStatusBarStyle() const {
    return ui::StatusBarStyle::LightContent;
}

void HomeViewController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(24, 24, 32));

    auto background = std::make_shared<ui::ImageView>(area);
    background->setContentMode(ui::ContentMode::AspectFill);
    background->setClipsToBounds(true);
    background->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    background->setAccessibilityIdentifier("home.background");
    root->addSubview(background);
    homeBg = background.get();

    // Every row below is placed from this top, so the heading, store button and grid all shift
    // down together on tall screens.
    double top = area.size.height >= tallScreenHeight ? 54 : 30;
    auto heading =
        std::make_shared<ui::Label>(gfx::Rect{sideMargin, top, area.size.width - 100, 44});
    heading->setText("Lumora");
    heading->setFont(gfx::Font::system(32));
    heading->setTextColor(gfx::Color::white());
    root->addSubview(heading);
    auto subheading =
        std::make_shared<ui::Label>(gfx::Rect{sideMargin, top + 44, area.size.width - 100, 22});
    subheading->setText("Reverse, edit and merge your videos");
    subheading->setFont(gfx::Font::system(15));
    subheading->setTextColor(gfx::Color{1, 1, 1, 0.8});
    root->addSubview(subheading);

    auto store =
        std::make_shared<ui::Button>(gfx::Rect{area.size.width - sideMargin - 44, top, 44, 44});
    store->setAccessibilityIdentifier("home.store");
    // The flexible left margin keeps the store button pinned to the right edge when the width
    // changes.
    store->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    // The buttons live in the root view the screen owns, so their targets capture the screen
    // weakly; a strong capture would keep the screen alive through its own view.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    store->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<HomeViewController>(weak.lock()))
            self->preBtn(dynamic_cast<ui::Button*>(&sender));
    });
    root->addSubview(store);
    premiumBtn = store.get();

    // Two columns of three cards, filling the room below the heading.
    double gridTop = top + 44 + 22 + 30;
    // For a 375 x 812 screen, top is 54 and gridTop 150. cardWidth is (375 - 40 - 16) / 2 = 159.5
    // and cardHeight is min(160, (812 - 150 - 40 - 32) / 3) = 160, so card 4 (i = 3) sits at x
    // 195.5, y 326.
    double cardWidth = (area.size.width - sideMargin * 2 - gap) / 2;
    double cardHeight = std::min(160.0, (area.size.height - gridTop - 40 - gap * 2) / 3);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const Feature& feature = features[i];
        double x = sideMargin + static_cast<double>(i % 2) * (cardWidth + gap);
        double y = gridTop + static_cast<double>(i / 2) * (cardHeight + gap);
        auto button = std::make_shared<FeatureButton>();
        button->setFrame({x, y, cardWidth, cardHeight});
        button->setTag(feature.tag);
        button->setAccessibilityIdentifier("home.feature." + std::to_string(feature.tag));
        button->setImage(gfx::Image::named(feature.picture), ui::ControlStateNormal);
        button->setTitle(std::string(feature.title), ui::ControlStateNormal);
        button->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
        button->titleLabel()->setFont(gfx::Font::system(16));
        button->titleLabel()->setTextAlignment(gfx::TextAlignment::Center);
        button->setBackgroundColor(gfx::Color{1, 1, 1, 0.14});
        button->setShowsTouchWhenHighlighted(true);
        button->editLook([](ui::LayerLook& look) {
            look.cornerRadius = 18;
            look.borderWidth = 1;
            look.borderColor = gfx::Color{1, 1, 1, 0.25};
        });
        button->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<HomeViewController>(weak.lock()))
                self->backplayBtn(dynamic_cast<ui::Button*>(&sender));
        });
        root->addSubview(button);
    }
    setView(root);
}

// Setting "Once" marks that the home screen has loaded; SceneDelegate reads it back as isFirst
// when a scene connects.
void HomeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    foundation::UserDefaults::standard().setBool("Once", true);
    if (homeBg)
        homeBg->setImage(gfx::Image::named(height >= tallScreenHeight ? "homebgX" : "homebg"));
}

// Runs on every appearance, including a return from a pushed scene, so the bar is hidden again and
// the store image set again each time.
void HomeViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    if (premiumBtn)
        premiumBtn->setImage(gfx::Image::named("moreHome"), ui::ControlStateNormal);
}

// A null sender leaves tag 0, which takes the video picker and later the BackplayViewController
// route, like tags 1, 4 and 5.
void HomeViewController::backplayBtn(ui::Button* sender) {
    btnTag = sender ? sender->tag() : 0;
    checkPhotoLibraryAccess();
    incrementAppOpenedCount();
}

// An unparsable store address opens nothing and gives no message.
void HomeViewController::preBtn(ui::Button*) {
    auto url = foundation::Url::parse(services::PlatformSettings::storePageAddress());
    if (!url)
        return;
    services::Application::shared().openURL(*url);
}

// Tag 2 is the only one that asks for pictures; every other tag gets the video picker. The steps
// hold the screen weakly, so a step that fires after the screen is gone does nothing.
void HomeViewController::checkPhotoLibraryAccess() {
    std::weak_ptr<HomeViewController> weak = sharedHome();
    bool pictures = btnTag == 2;
    PhotoAccessSteps steps;
    steps.present = [weak, pictures] {
        auto self = weak.lock();
        if (!self)
            return;
        if (pictures)
            self->presentImagePicker();
        else
            self->presentVideoPicker();
    };
    steps.presentIfAuthorized = [weak](services::AuthorizationStatus status,
                                       std::function<void()> present) {
        if (auto self = weak.lock())
            self->presentPickerIfAuthorized(status, std::move(present));
    };
    steps.openSettings = [weak] {
        if (auto self = weak.lock())
            self->openAppSettings();
    };
    runPhotoAccessFlow(services::PhotoLibrary::shared().authorizationStatus(), *this, steps);
}

// A refused status gets a toast on a later main-queue turn, but the status and presenter still go
// on, unchanged, to the shared helper.
void HomeViewController::presentPickerIfAuthorized(services::AuthorizationStatus status,
                                                   std::function<void()> present) {
    if (status != services::AuthorizationStatus::Authorized) {
        // A "Don't Allow" would otherwise leave the tap without any answer.
        std::weak_ptr<HomeViewController> weak = sharedHome();
        foundation::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock())
                kits::Toast::show(*self->view(), "Photo access was not allowed.", 3.0,
                                  kits::ToastPosition::Center);
        });
    }
    // The lumora:: qualifier is needed: unqualified, the name would find this member and it would
    // call itself without end.
    lumora::presentPickerIfAuthorized(status, std::move(present));
}

void HomeViewController::presentImagePicker() {
    presentPicker(kits::ImagePickerController::mediaTypeImage);
}

void HomeViewController::presentVideoPicker() {
    presentPicker(kits::ImagePickerController::mediaTypeMovie);
}

void HomeViewController::presentPicker(const std::string& mediaType) {
    std::weak_ptr<kits::ImagePickerControllerDelegate> delegate =
        std::static_pointer_cast<kits::ImagePickerControllerDelegate>(sharedHome());
    presentConfiguredImagePicker(*this, delegate, mediaType);
}

// Qualified for the same reason: the call must reach the free function, not this member.
void HomeViewController::openAppSettings() {
    lumora::openAppSettings();
}

void HomeViewController::imagePickerControllerDidCancel(kits::ImagePickerController& picker) {
    picker.dismiss(true);
}

// The next step runs in the dismissal's completion. Video tags carry only the media URL past the
// dismissal; tag 2 keeps the whole info because requestPickedImage needs its asset.
void HomeViewController::imagePickerControllerDidFinishPicking(kits::ImagePickerController& picker,
                                                               const kits::ImagePickerInfo& info) {
    std::weak_ptr<HomeViewController> weak = sharedHome();
    if (btnTag != 2) {
        picker.dismiss(true, [weak, url = info.mediaURL] {
            if (auto self = weak.lock())
                self->openPickedVideo(url);
        });
        return;
    }
    picker.dismiss(true, [weak, info] {
        if (auto self = weak.lock())
            self->requestPickedImage(info);
    });
}

// Tag 2 never comes here, because the picker callback sends it to requestPickedImage. Tag 3 goes
// to ArrangeVideoController with just the URL and tag 6 to the extraction. Any other tag, 0
// included, goes to BackplayViewController with isFirst set and the tag passed on.
void HomeViewController::openPickedVideo(std::optional<foundation::Url> url) {
    HomeRouteInputs inputs;
    inputs.selectedUrl = std::move(url);
    if (btnTag == 3) {
        pushScene("ArrangeVideoController", inputs);
        return;
    }
    if (btnTag == 6) {
        startSoundtrackExtraction(inputs.selectedUrl);
        return;
    }
    inputs.isFirst = true;
    inputs.btnTag = btnTag;
    pushScene("BackplayViewController", inputs);
}

// A pick without an asset is dropped with no message. The fetched image is moved to the main queue
// before the screen is used, and a fetch that yields no image gets a toast instead.
void HomeViewController::requestPickedImage(const kits::ImagePickerInfo& info) {
    if (!info.phAsset)
        return;
    std::weak_ptr<HomeViewController> weak = sharedHome();
    services::PhotoLibrary::shared().fetchImage(
        *info.phAsset, [weak](std::optional<gfx::Image> image) {
            foundation::DispatchQueue::main().async([weak, picture = std::move(image)] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (picture)
                    self->showBackgroundRemover(*picture);
                else
                    self->pictureCouldNotBeOpened();
            });
        });
}

void HomeViewController::pictureCouldNotBeOpened() {
    kits::Toast::show(*view(), "This picture could not be opened.", 3.0,
                      kits::ToastPosition::Center);
}

void HomeViewController::showBackgroundRemover(gfx::Image image) {
    HomeRouteInputs inputs;
    inputs.selectedImage = std::move(image);
    pushScene("PhotoBGRemoverController", inputs);
}

// The progress indicator goes up first, so each ending, success or failure, has to take it down. A
// missing URL fails at once with the generic message.
void HomeViewController::startSoundtrackExtraction(std::optional<foundation::Url> url) {
    kits::ProgressHud::useStandardDefaults();
    kits::ProgressHud::show("Please wait");
    if (!url) {
        foundation::log("Soundtrack extraction failed: no video was picked");
        soundtrackExtractionFailed(false);
        return;
    }
    std::weak_ptr<HomeViewController> weak = sharedHome();
    // The converter is taken now, on the main queue, and copied into the closures, so the work off
    // the main queue never calls into the screen to get it.
    AudioConverter convert = soundtrackConverter();
    // "out.m4a" and "outAudio.mp3" stay this extraction's until both are
    // written.
    WorkingFiles::whenFree("The soundtrack extraction", [weak, convert, url = *url](
                                                            std::shared_ptr<WorkingFiles> turn) {
        auto session = exportSoundtrack(
            url, [weak, convert, turn](std::shared_ptr<media::ExportSession> exporter) {
                audioExportDidFinish(*exporter, exporter->outputUrl().value_or(foundation::Url()),
                                     convert, weak);
                turn->release();
            });
        // No session means the export never started. The turn goes back at once, and the video is
        // checked for sound only to choose the message.
        if (session)
            return;
        turn->release();
        bool noSound = !hasSoundtrack(url);
        // With the screen gone, soundtrackExtractionFailed cannot run, so the indicator is taken
        // down directly.
        foundation::DispatchQueue::main().async([weak, noSound] {
            if (auto self = weak.lock())
                self->soundtrackExtractionFailed(noSound);
            else
                kits::ProgressHud::dismiss();
        });
    });
}

void HomeViewController::audioExportDidFinish(const media::ExportSession& exporter,
                                              const foundation::Url& m4aURL,
                                              const AudioConverter& convert,
                                              const std::weak_ptr<HomeViewController>& home) {
    // With the screen gone there is nobody to show the sound to.
    if (home.expired()) {
        foundation::DispatchQueue::main().async([] { kits::ProgressHud::dismiss(); });
        return;
    }
    auto audioURL = convertExportedSoundtrack(exporter, m4aURL, convert);
    // The screen may close while the conversion runs, so it is checked again here. A conversion
    // with no result fails with the generic message, not the no-sound one.
    foundation::DispatchQueue::main().async([home, audioURL] {
        auto self = home.lock();
        if (!self) {
            kits::ProgressHud::dismiss();
            return;
        }
        if (audioURL)
            self->showAudioShare(audioURL.value());
        else
            self->soundtrackExtractionFailed(false);
    });
}

foundation::Result<void> HomeViewController::convertAudio(const foundation::Url& inputURL,
                                                          const foundation::Url& outputURL) {
    return convertAudioFile(inputURL, outputURL);
}

// Returns the static convertAudio, which holds no screen; an override can hand in another
// converter.
AudioConverter HomeViewController::soundtrackConverter() const {
    return convertAudio;
}

// Dismisses the indicator itself, so each failure path needs only this one call; true selects the
// no-sound wording.
void HomeViewController::soundtrackExtractionFailed(bool videoHasNoSound) {
    kits::ProgressHud::dismiss();
    kits::Toast::show(*view(),
                      videoHasNoSound ? "This video has no sound to extract."
                                      : "The sound of this video could not be extracted.",
                      3.0, kits::ToastPosition::Center);
}

void HomeViewController::showAudioShare(foundation::Url audioURL) {
    kits::ProgressHud::dismiss();
    HomeRouteInputs inputs;
    inputs.audioURL = std::move(audioURL);
    pushScene("AudioShareController", inputs);
}

bool HomeViewController::pushScene(const std::string& identifier, const HomeRouteInputs& inputs) {
    // Uses the screen's own storyboard when it has one, otherwise the main one.
    ui::Storyboard& scenes = storyboard() ? *storyboard() : ui::Storyboard::main();
    auto next = scenes.instantiate(identifier);
    if (!next) {
        foundation::log("HomeViewController: the scene \"" + identifier +
                        "\" is not available yet");
        return false;
    }
    // The scene must also take HomeRouteInputs. Like the other two checks, a failure here logs and
    // returns false, with nothing pushed and the inputs unused.
    auto* target = dynamic_cast<HomeRouteTarget*>(next.get());
    if (!target) {
        foundation::log("HomeViewController: the scene \"" + identifier +
                        "\" takes no picked media");
        return false;
    }
    auto* navigation = navigationController();
    if (!navigation) {
        foundation::log("HomeViewController: no navigation stack to push \"" + identifier +
                        "\" on");
        return false;
    }
    next->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    // The inputs reach the scene before it is pushed, so they are already in place when it comes
    // on screen.
    target->receiveHomeInputs(inputs);
    navigation->pushViewController(next, true);
    return true;
}

} // namespace lumora
