#include "editor/BackplayViewController.h"

#include "editor/AdjustCell.h"
#include "editor/MainBtnsCell.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/PlayerView.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace lumora {

namespace {

// Hidden bottom constants of the sliding panels: far enough down to be off
// the screen.
constexpr double hiddenPanelOffset = 400;

std::shared_ptr<ui::View> makePanel(ui::View& root, const gfx::Rect& frame, const std::string& id,
                                    ui::LayoutConstraint*& bottom, double hiddenConstant) {
    auto panel = std::make_shared<ui::View>(frame);
    panel->setBackgroundColor(gfx::Color::rgb(28, 28, 36));
    panel->setAccessibilityIdentifier(id);
    root.addSubview(panel);
    bottom = ui::LayoutConstraint::pinBottom(*panel, hiddenConstant).get();
    return panel;
}

} // namespace

void BackplayViewController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<BackplayViewController>(); });
}

BackplayViewController::BackplayViewController()
    : overlayView(std::make_shared<ui::View>()), vcPlayer(std::make_shared<ui::PlayerView>()),
      rearImageView(std::make_shared<ui::ImageView>()),
      frontImageView(std::make_shared<ui::ImageView>()),
      frameScrollView(std::make_shared<ui::ScrollView>()),
      filterScrollView(std::make_shared<ui::ScrollView>()),
      stickerScrollView(std::make_shared<ui::ScrollView>()),
      fontScrollView(std::make_shared<ui::ScrollView>()), textBox(std::make_shared<ui::TextView>()),
      colorScrollView(std::make_shared<ui::ScrollView>()) {}

BackplayViewController::~BackplayViewController() {
    for (const auto& token : observers_)
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    if (player)
        player->setVideoOutput({});
}

std::shared_ptr<BackplayViewController> BackplayViewController::sharedEditor() {
    return std::static_pointer_cast<BackplayViewController>(shared_from_this());
}

void BackplayViewController::receiveHomeInputs(const HomeRouteInputs& inputs) {
    isFirst = inputs.isFirst;
    btnTag = inputs.btnTag;
    selectedUrl = inputs.selectedUrl;
}

void BackplayViewController::loadView() {
    buildScene();
}

void BackplayViewController::buildScene() {
    gfx::Rect area = ui::Screen::main().bounds();
    double width = area.size.width;
    double height = area.size.height;
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(16, 16, 22));

    // Top bar: back and share.
    auto back = std::make_shared<ui::Button>(gfx::Rect{8, 24, 44, 44});
    back->setAccessibilityIdentifier("editor.back");
    back->setTitle("Back", ui::ControlStateNormal);
    back->addTarget(ui::ControlEvent::TouchUpInside,
                    [this](ui::Control& sender) { backBtn(static_cast<ui::Button*>(&sender)); });
    root->addSubview(back);
    auto share = std::make_shared<ui::Button>(gfx::Rect{width - 72, 24, 64, 44});
    share->setAccessibilityIdentifier("editor.share");
    share->setTitle("Share", ui::ControlStateNormal);
    root->addSubview(share);
    auto done = std::make_shared<ui::Button>(gfx::Rect{width - 144, 24, 64, 44});
    done->setAccessibilityIdentifier("editor.done");
    done->setTitle("Done", ui::ControlStateNormal);
    done->setHidden(true);
    root->addSubview(done);
    doneBtn = done.get();

    // The preview and, in the same coordinates, the container of the overlay.
    double previewTop = 76;
    double previewHeight = height * 0.55;
    gfx::Rect previewFrame{0, previewTop, width, previewHeight};
    auto player = std::make_shared<ui::View>(previewFrame);
    player->setAccessibilityIdentifier("editor.player");
    player->setBackgroundColor(gfx::Color::rgb(0, 0, 0));
    root->addSubview(player);
    playerView = player.get();
    auto container = std::make_shared<ui::View>(area);
    container->setAccessibilityIdentifier("editor.container");
    container->setUserInteractionEnabled(true);
    root->addSubview(container);
    containerView = container.get();

    // Footer with the tool bar and the adjustment bar.
    double footerTop = previewTop + previewHeight;
    auto footer = std::make_shared<ui::View>(gfx::Rect{0, footerTop, width, height - footerTop});
    footer->setAccessibilityIdentifier("editor.footer");
    root->addSubview(footer);
    footerView = footer.get();
    auto effectName = std::make_shared<ui::Label>(gfx::Rect{16, 4, width - 32, 20});
    effectName->setAccessibilityIdentifier("editor.effectName");
    footer->addSubview(effectName);
    effectNameLbl = effectName.get();
    auto slider = std::make_shared<ui::Slider>(gfx::Rect{16, 24, width - 32, 30});
    slider->setAccessibilityIdentifier("editor.effectSlider");
    footer->addSubview(slider);
    effectSlider = slider.get();
    auto sliderLabel = std::make_shared<ui::Label>(gfx::Rect{width - 56, 4, 40, 20});
    footer->addSubview(sliderLabel);
    sliderLbl = sliderLabel.get();
    auto adjust = std::make_shared<ui::CollectionView>(gfx::Rect{0, 58, width, 70});
    adjust->setAccessibilityIdentifier("editor.adjustBar");
    adjust->registerCell<AdjustCell>("AdjustCell");
    footer->addSubview(adjust);
    adjustCollection = adjust.get();
    auto tools = std::make_shared<ui::CollectionView>(gfx::Rect{0, 132, width, 80});
    tools->setAccessibilityIdentifier("editor.toolBar");
    tools->registerCell<MainBtnsCell>("MainBtnsCell");
    footer->addSubview(tools);
    mainCollection = tools.get();

    // Sliding panels, each hanging on its bottom constraint (hidden below).
    double panelHeight = 220;
    gfx::Rect panelFrame{0, height - panelHeight, width, panelHeight};
    frameView = makePanel(*root, panelFrame, "editor.framePanel", frameViewBottomConstraint,
                          hiddenPanelOffset)
                    .get();
    makePanel(*root, panelFrame, "editor.overlayPanel", overlayViewBottomConstraint,
              hiddenPanelOffset);
    overlayCatView = root->subviews().back().get();
    auto opacity = std::make_shared<ui::Slider>(gfx::Rect{16, 60, width - 32, 30});
    overlayCatView->addSubview(opacity);
    opacitySlider = opacity.get();
    effectsView = makePanel(*root, panelFrame, "editor.effectsPanel", effectsViewBottomConstraint,
                            hiddenPanelOffset)
                      .get();
    stickerView = makePanel(*root, panelFrame, "editor.stickerPanel", stickerViewBottomConstraint,
                            hiddenPanelOffset)
                      .get();
    makePanel(*root, panelFrame, "editor.adjustPanel", adjustViewBottomConstraint,
              hiddenPanelOffset);
    auto textAdjust = makePanel(*root, panelFrame, "editor.textAdjustPanel",
                                textAdjustViewBottomConstraint, hiddenPanelOffset);
    auto main = std::make_shared<ui::Slider>(gfx::Rect{16, 10, width - 32, 30});
    textAdjust->addSubview(main);
    mainSlider = main.get();
    auto font = std::make_shared<ui::View>(gfx::Rect{0, 50, width, 60});
    textAdjust->addSubview(font);
    fontView = font.get();
    auto color = std::make_shared<ui::View>(gfx::Rect{0, 115, width, 60});
    textAdjust->addSubview(color);
    colorView = color.get();
    auto colorOpacity = std::make_shared<ui::View>(gfx::Rect{0, 180, width, 40});
    textAdjust->addSubview(colorOpacity);
    colorOpacityView = colorOpacity.get();
    patternView = makePanel(*root, panelFrame, "editor.patternPanel", patternViewBottomConstraint,
                            hiddenPanelOffset)
                      .get();

    // The text entry panel, over everything when shown.
    auto text = std::make_shared<ui::View>(area);
    text->setAccessibilityIdentifier("editor.textEntry");
    text->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0.6));
    root->addSubview(text);
    textView = text.get();

    setView(root);
    addPanelButtons();
}

void BackplayViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    catBtnTag = 0;
    textView->setHidden(true);
    newVideoUrl = selectedUrl;

    if (!selectedUrl) {
        foundation::log("The editor opened without a video");
    } else {
        setupPlayer(*selectedUrl);
        auto asset = media::Asset::make(*selectedUrl);
        auto videoTracks = asset->tracks(media::MediaType::Video);
        assetVideoTrack = videoTracks.empty() ? nullptr : videoTracks.back();
        assetWidth = playerView->bounds().size.width;
        int64_t code = videoOrientation(asset);
        if (assetVideoTrack) {
            gfx::Size natural = assetVideoTrack->naturalSize();
            if (natural.width > 0 && natural.height > 0)
                assetHeight = code == 1 ? *assetWidth * natural.width / natural.height
                                        : *assetWidth * natural.height / natural.width;
        }
        if (!assetHeight) {
            // Nothing to size the overlay from: it covers the player view.
            foundation::log("The editor's video has no picture to size the overlay from");
            assetHeight = playerView->bounds().size.height;
        }
        overlayView->setFrame({0, 0, *assetWidth, *assetHeight});
    }

    mainCollection->setDelegate(this);
    mainCollection->setDataSource(this);
    mainCollection->reloadData();
    adjustCollection->setDelegate(this);
    adjustCollection->setDataSource(this);
    adjustCollection->reloadData();

    effectSlider->setMinimumValue(0);
    effectSlider->setValue(float(brightnessValue));
    effectSlider->setMaximumValue(0.8f);
    effectNameLbl->setText("Brightness");
    effectTag = 1;

    currentImg = resizedImage;

    if (auto thumb = gfx::Image::named("thumbCircle")) {
        for (ui::Slider* slider : {mainSlider, effectSlider, opacitySlider}) {
            slider->setThumbImage(*thumb, ui::ControlStateNormal);
            slider->setThumbImage(*thumb, ui::ControlStateHighlighted);
        }
    }

    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak] {
        if (auto editor = weak.lock())
            editor->layoutOverlayView();
    });

    setupTextBox();

    switch (btnTag) {
    case 5:
        startTextEntry();
        break;
    case 4:
        slidePanel(stickerViewBottomConstraint, 0, 0.5);
        break;
    case 1:
        kits::ProgressHud::show("Processing..");
        startReversal();
        break;
    default:
        break;
    }
}

void BackplayViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        if (auto* swipe = navigation->interactivePopGestureRecognizer())
            swipe->setEnabled(false);
    }
}

void BackplayViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (player)
        player->pause();
    for (const auto& token : observers_)
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    observers_.clear();
}

void BackplayViewController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace lumora
