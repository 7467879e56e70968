#pragma once

#include "common/HomeRouteTarget.h"
#include "gfx/Image.h"
#include "imaging/Context.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>

namespace lumora::ui {
class Button;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class Slider;
class View;
} // namespace lumora::ui

namespace lumora {

// The photo tool: cuts the person out of a picked picture as soon as the
// screen has loaded, lays the cut-out over a background from the strip,
// blurs that background with the slider, lets the person be moved, scaled
// and turned, and hands the composition to the result screen.
class PhotoBGRemoverController : public ui::ViewController,
                                 public ui::ScrollViewDelegate,
                                 public ui::GestureRecognizerDelegate,
                                 public HomeRouteTarget {
public:
    static constexpr const char* storyboardIdentifier = "PhotoBGRemoverController";
    static void registerScene();
    // Where the composition area starts for a screen of this height.
    static double containerTop(double screenHeight);
    // The picture redrawn upright for an area of that size: a landscape one
    // as high as the area, any other as wide, at the screen's scale. The
    // empty picture when there is nothing to draw.
    static gfx::Image redrawnForArea(const gfx::Image& picture, gfx::Size area, double screenScale);

    PhotoBGRemoverController();

    std::shared_ptr<ui::View> containerView;
    // Input: the picked picture at full size.
    gfx::Image selectedImage;
    // The chosen background, never blurred.
    std::optional<gfx::Image> bgImg;
    std::shared_ptr<ui::ImageView> bgImgView;
    std::shared_ptr<ui::ImageView> rearImgView;
    std::shared_ptr<ui::ImageView> frontImgView;
    // Outlets, owned by the root view.
    ui::Slider* blurSlider = nullptr;
    ui::View* frameView = nullptr;
    gfx::Image resizedImage;
    gfx::Image currentImg;
    std::optional<gfx::Image> bgRemovedImg;
    bool isBgDone = false;
    std::shared_ptr<ui::ScrollView> frameScrollView;
    int frameScrollViewCount = 0;
    imaging::Context context;

    virtual void applyBackgroundBlur(float radius);
    virtual std::optional<gfx::Image> removeBackground(const gfx::Image& from);
    virtual void setupFrameScrollView();
    virtual void loadFrameButtons();
    virtual void framebuttonTapped(ui::Button* sender);
    virtual void handlePanGestureWithSender(ui::PanGestureRecognizer& sender);

    void receiveHomeInputs(const HomeRouteInputs& inputs) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void backBtn(ui::Button* sender);
    void shareBtn(ui::Button* sender);
    void blurSliderChanged(ui::Slider* sender);
    void pinchRecognizedWithPinch(ui::PinchGestureRecognizer& pinch);
    void handleRotateWithRecognizer(ui::RotationGestureRecognizer& recognizer);

    bool shouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override;

    void addFrameButton(int index, double& runningX);
    void shareComposedImage();

private:
    std::shared_ptr<PhotoBGRemoverController> sharedScreen();
    void layoutComposition();
    void redrawSelectedImage();
    void queueCutOut();
    void showCutOut(const std::optional<gfx::Image>& cutOut);
    void attachPersonGestures();
};

} // namespace lumora
