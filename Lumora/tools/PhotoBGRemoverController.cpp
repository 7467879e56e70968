/*
 * Shows a picture and cuts the person out of it. receiveHomeInputs stores the picture, loadView
 * builds the bar buttons, title, blur slider and frame strip, and viewDidLoad adds a three-by-four
 * composition area, redraws the picture to fit it and shows it. A cut-out is then queued to run on
 * the main queue under a progress indicator: a person mask from PersonSegmentation goes through
 * HelperMethods, and the result replaces the whole picture only when enough of it is visible;
 * otherwise an alert explains why. Sharing renders the composition area and pushes a result
 * screen.
 */
#include "tools/PhotoBGRemoverController.h"

#include "common/PresentAlert.h"
#include "common/ResultScreenFactory.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/GraphicsContext.h"
#include "kits/ProgressHud.h"
#include "tools/HelperMethods.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/Renderer.h"
#include "ui/RotationGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "vision/CutOutCompositor.h"
#include "vision/PersonSegmentation.h"

#include <cmath>

namespace lumora {

namespace {

// Screens at least this tall get the larger offsets: a bar top of 50 instead of 26, 30 instead of
// 12 below the strip, and a composition area top of 135 instead of 110.
constexpr double tallScreenHeight = 812;
constexpr double sideMargin = 12;
constexpr double barButton = 44;
constexpr double stripHeight = 70;
constexpr float blurMaximum = 30;
const gfx::Color ink = gfx::Color::rgb(30, 30, 36);

void showCutOutProgress() {
    kits::ProgressHud::setDefaultStyle(kits::ProgressHudStyle::Light);
    kits::ProgressHud::setDefaultAnimationType(kits::ProgressHudAnimationType::Flat);
    kits::ProgressHud::setDefaultMaskType(kits::ProgressHudMaskType::Black);
    kits::ProgressHud::show();
}

// A clear view of the container's size, centred in it, showing its picture
// whole.
void fillContainer(ui::ImageView& view, const ui::View& container) {
    gfx::Rect area = container.bounds();
    view.setFrame({0, 0, area.width(), area.height()});
    view.setCenter({area.width() / 2, area.height() / 2});
    view.setBackgroundColor(gfx::Color::clear());
    view.setContentMode(ui::ContentMode::AspectFit);
}

} // namespace

void PhotoBGRemoverController::registerScene() {
    ui::Storyboard::main().registerScene(
        storyboardIdentifier, [] { return std::make_shared<PhotoBGRemoverController>(); });
}

double PhotoBGRemoverController::containerTop(double screenHeight) {
    return screenHeight >= tallScreenHeight ? 135 : 110;
}

PhotoBGRemoverController::PhotoBGRemoverController()
    : containerView(std::make_shared<ui::View>()), bgImgView(std::make_shared<ui::ImageView>()),
      rearImgView(std::make_shared<ui::ImageView>()),
      frontImgView(std::make_shared<ui::ImageView>()),
      frameScrollView(std::make_shared<ui::ScrollView>()) {}

std::shared_ptr<PhotoBGRemoverController> PhotoBGRemoverController::sharedScreen() {
    return std::static_pointer_cast<PhotoBGRemoverController>(shared_from_this());
}

void PhotoBGRemoverController::receiveHomeInputs(const HomeRouteInputs& inputs) {
    selectedImage = inputs.selectedImage.value_or(gfx::Image());
}

void PhotoBGRemoverController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(244, 244, 248));
    // The controls' closures hold only a weak reference, so an action that fires after the
    // controller is gone does nothing.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto barButtonAt = [&](double x, double y, const char* picture, const char* identifier,
                           void (PhotoBGRemoverController::*action)(ui::Button*)) {
        auto button = std::make_shared<ui::Button>(gfx::Rect{x, y, barButton, barButton});
        button->setImage(gfx::Image::named(picture), ui::ControlStateNormal);
        button->setAccessibilityIdentifier(identifier);
        // Both actions ignore their sender, so the result of the cast is never read.
        button->addTarget(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<PhotoBGRemoverController>(weak.lock()))
                ((*self).*action)(dynamic_cast<ui::Button*>(&sender));
        });
        root->addSubview(button);
    };

    double top = area.size.height >= tallScreenHeight ? 50 : 26;
    barButtonAt(sideMargin, top, "btnBack", "photo.back", &PhotoBGRemoverController::backBtn);
    barButtonAt(area.size.width - sideMargin - barButton, top, "btnShare", "photo.share",
                &PhotoBGRemoverController::shareBtn);
    // The title spans the gap between the two bar buttons: on a 375-point screen it starts at x 56
    // and is 375 − 2 × 56 = 263 points wide.
    auto heading = std::make_shared<ui::Label>(gfx::Rect{
        sideMargin + barButton, top, area.size.width - 2 * (sideMargin + barButton), barButton});
    heading->setText("Photo Cut-Out");
    heading->setFont(gfx::Font::system(19));
    heading->setTextColor(ink);
    heading->setTextAlignment(gfx::TextAlignment::Center);
    root->addSubview(heading);

    // The strip sits at the bottom, the slider above it, both below the
    // composition area on either screen height.
    double bottomInset = area.size.height >= tallScreenHeight ? 30 : 12;
    // Example on an 812-point screen: the strip starts at 812 − 30 − 70 = 712 and the slider row
    // at 668.
    double stripTop = area.size.height - bottomInset - stripHeight;
    auto strip = std::make_shared<ui::View>(gfx::Rect{0, stripTop, area.size.width, stripHeight});
    strip->setAccessibilityIdentifier("photo.frames");
    root->addSubview(strip);
    frameView = strip.get();

    double sliderTop = stripTop - 44;
    auto blurLabel =
        std::make_shared<ui::Label>(gfx::Rect{sideMargin + 8, sliderTop, 44, barButton - 10});
    blurLabel->setText("Blur");
    blurLabel->setFont(gfx::Font::system(15));
    blurLabel->setTextColor(ink);
    root->addSubview(blurLabel);
    // The slider starts right of its label at x 68 and ends 20 points from the right edge: on a
    // 375-point screen it is 375 − 24 − 64 = 287 points wide.
    auto slider = std::make_shared<ui::Slider>(gfx::Rect{
        sideMargin + 56, sliderTop, area.size.width - 2 * sideMargin - 64, barButton - 10});
    slider->setMinimumValue(0);
    slider->setMaximumValue(blurMaximum);
    slider->setValue(0);
    slider->setAccessibilityIdentifier("photo.blur");
    // Each value change goes to blurSliderChanged with the slider as its sender.
    slider->addTarget(ui::ControlEvent::ValueChanged, [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<PhotoBGRemoverController>(weak.lock()))
            self->blurSliderChanged(dynamic_cast<ui::Slider*>(&sender));
    });
    root->addSubview(slider);
    blurSlider = slider.get();
    setView(root);
}

void PhotoBGRemoverController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Must run first: it gives the container its frame, and redrawSelectedImage sizes the picture
    // from the container's bounds.
    layoutComposition();
    redrawSelectedImage();
    // The person view shows the whole redrawn picture until a cut-out replaces it, or nothing when
    // there is no picture.
    rearImgView->setImage(resizedImage.isEmpty() ? std::nullopt
                                                 : std::optional<gfx::Image>(resizedImage));
    // The cut-out works on this redrawn copy, not on the original picture.
    currentImg = resizedImage;
    showCutOutProgress();
    queueCutOut();
    attachPersonGestures();
    setupFrameScrollView();
    // The container is added after the controls built in loadView, so it would cover any control
    // it overlaps; sent to the back, it stays beneath them.
    view()->sendSubviewToBack(containerView.get());
}

void PhotoBGRemoverController::layoutComposition() {
    double width = view()->bounds().width();
    double top = containerTop(ui::Screen::main().bounds().height());
    // Three wide by four high: a 375-point-wide view gives a 500-point-high area.
    containerView->setFrame({0, top, width, width * 4 / 3});
    containerView->setAccessibilityIdentifier("photo.container");
    view()->addSubview(containerView);
    // Clipping keeps the aspect-filled background from spilling past the area.
    containerView->setClipsToBounds(true);
    fillContainer(*bgImgView, *containerView);
    // A background of any shape covers the whole area, cropped evenly, so
    // the person never stands beside it on nothing.
    bgImgView->setContentMode(ui::ContentMode::AspectFill);
    // The background goes in before the person view, so the person draws over it.
    containerView->addSubview(bgImgView);
    fillContainer(*rearImgView, *containerView);
    rearImgView->setAccessibilityIdentifier("photo.person");
    containerView->addSubview(rearImgView);
}

gfx::Image PhotoBGRemoverController::redrawnForArea(const gfx::Image& picture, gfx::Size area,
                                                    double screenScale) {
    gfx::Size size = picture.size();
    if (picture.isEmpty() || !(size.width > 0) || !(size.height > 0))
        return {};
    // A landscape picture is scaled to the area's height and any other to its width. A 1000×750
    // picture in a 375×500 area gets scale 2/3 and becomes about 667×500, wider than the area, and
    // the view then fits it; a 600×800 picture gets 0.625 and becomes exactly 375×500.
    double scale = size.height < size.width ? area.height / size.height : area.width / size.width;
    gfx::Rect drawn{0, 0, size.width * scale, size.height * scale};
    // A non-opaque context at the screen's scale keeps transparency and full pixel density; a
    // failed context yields an empty picture, just like an unusable input.
    auto context = gfx::GraphicsContext::imageContext(drawn.size, false, screenScale);
    if (!context)
        return {};
    context->drawImage(picture, drawn);
    return context->makeImage();
}

void PhotoBGRemoverController::redrawSelectedImage() {
    resizedImage =
        redrawnForArea(selectedImage, containerView->bounds().size, ui::Screen::main().scale());
    if (resizedImage.isEmpty())
        foundation::log("PhotoBGRemoverController: there is no picture to cut out");
}

// The cut-out waits until this load has returned and then runs on the main
// queue, under the progress indicator.
void PhotoBGRemoverController::queueCutOut() {
    std::weak_ptr<PhotoBGRemoverController> weak = sharedScreen();
    foundation::DispatchQueue::global(foundation::Qos::Background).async([weak] {
        foundation::DispatchQueue::main().async([weak] {
            // If the screen has gone by then, nothing is cut out, but the indicator is still
            // dismissed.
            if (auto self = weak.lock())
                self->showCutOut(self->removeBackground(self->currentImg));
            else
                kits::ProgressHud::dismiss();
        });
    });
}

std::optional<gfx::Image> PhotoBGRemoverController::removeBackground(const gfx::Image& from) {
    showCutOutProgress();
    auto mask = vision::PersonSegmentation().segmentPersonMask(from);
    if (!mask)
        foundation::log("PhotoBGRemoverController: no person mask: " + mask.error().description());
    // No mask means no cut-out: the masking gives nothing for a mask
    // without pixels.
    bgRemovedImg = HelperMethods().maskImage(from, mask ? mask.value() : gfx::Image());
    // Set whether or not a cut-out came out.
    isBgDone = true;
    // Queued rather than called, so when this runs on the main queue the indicator goes away only
    // after this call and showCutOut have returned.
    foundation::DispatchQueue::main().async([] { kits::ProgressHud::dismiss(); });
    return bgRemovedImg;
}

// A cut-out that found nobody would leave the area blank: the picture stays
// whole and the user learns why.
void PhotoBGRemoverController::showCutOut(const std::optional<gfx::Image>& cutOut) {
    // The cut-out is shown only when its visible share reaches the smallest share counted as a
    // person; a missing cut-out fails the test the same way.
    if (cutOut && vision::CutOutCompositor::visibleShare(*cutOut) >=
                      vision::PersonSegmentation::smallestPersonShare) {
        rearImgView->setImage(cutOut);
        return;
    }
    // Without a picture there was nothing to find, and redrawSelectedImage has already logged
    // that.
    if (currentImg.isEmpty())
        return;
    foundation::log("PhotoBGRemoverController: no person was found in the picture");
    presentAlert(*this, std::string("No person found"),
                 std::string("There is no person in this photo to cut out. Pick a photo "
                             "with a person in it."),
                 {std::string("OK")}, {});
}

void PhotoBGRemoverController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        // Turns off the edge swipe, which leaves the back button as the way back.
        if (auto* swipeBack = navigation->interactivePopGestureRecognizer())
            swipeBack->setEnabled(false);
    }
    if (blurSlider) {
        // The same thumb is set for both states, so it looks the same while being dragged.
        auto thumb = gfx::Image::named("thumbCircle");
        blurSlider->setThumbImage(thumb, ui::ControlStateNormal);
        blurSlider->setThumbImage(thumb, ui::ControlStateHighlighted);
    }
}

void PhotoBGRemoverController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void PhotoBGRemoverController::shareBtn(ui::Button*) {
    shareComposedImage();
}

// The container as it stands, clipped to it; clear where neither the
// background nor the person covers it.
void PhotoBGRemoverController::shareComposedImage() {
    // Rendered at the screen's scale so the shared picture matches the pixels on screen.
    gfx::Image composed = ui::renderToImage(*containerView, ui::Screen::main().scale());
    ResultScreenInputs inputs;
    inputs.isVideo = false;
    inputs.finalImage = composed;
    auto result = makeResultScreen(*this, inputs);
    auto* navigation = navigationController();
    // Without a result screen or a navigation stack, the screen stays as it is and only logs.
    if (!result || !navigation) {
        foundation::log("PhotoBGRemoverController: the result screen could not be opened");
        return;
    }
    navigation->pushViewController(result, true);
}

} // namespace lumora
