/*
 * Builds the editor screen in code and runs its life cycle. The constructor wires the five button
 * strips, the overlay objects and the still-picture adjustments to the controller's fields.
 * loadView then lays out the preview, the top bar, the footer's tool bar, the sliding panels and
 * the text entry panel, and keeps plain pointers to those views as outlets. viewDidLoad needs
 * those outlets and the home screen's inputs: it starts the player, serves both collection views,
 * opens the tool the home button asked for and fills the strips. Leaving the screen pauses
 * playback and ends the end-of-play observations.
 */
#include "editor/BackplayViewController.h"

#include "editor/AdjustCell.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTool.h"
#include "editor/MainBtnsCell.h"
#include "editor/TouchThroughView.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "player/PlayerView.h"
#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/FlowLayout.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <algorithm>

namespace lumora {

namespace {

using Mark = ButtonStrip::Mark;
using Scroll = ButtonStrip::Scroll;

// The height of every sliding panel built by makePanel. The panel starts this far above the root's
// bottom edge, before its bottom constraint takes over.
constexpr double panelHeight = 240;
// The footer's tool bar is this tall less its 20-point top inset, so it is 90 points. The
// adjustment bar is 20 points taller than this, so it is 130.
constexpr double barHeight = 110;
// The room under the preview that is kept for the footer sheet.
constexpr double footerHeight = 150;

// The top bar's buttons, counted from either edge, each 64 by 44 points
// and 8 from its neighbour. The text entry's own bar puts its Cross where
// Back is.
constexpr double topBarButtonTop = 24;
constexpr gfx::Size topBarButtonSize{64, 44};
constexpr double topBarButtonGap = 8;

// Counts places from the left edge. Place 0 starts at x 8, and place 1 starts at 8 + 72 = 80.
gfx::Rect topBarButtonFromLeft(int place) {
    double x = topBarButtonGap + place * (topBarButtonSize.width + topBarButtonGap);
    return {{x, topBarButtonTop}, topBarButtonSize};
}

// Counts places from the right edge, and each place takes a button plus one gap. On a 390-point
// bar, place 0 starts at 390 - 72 = 318 and ends 8 points short of the edge. Place 1 starts at
// 246.
gfx::Rect topBarButtonFromRight(double barWidth, int place) {
    double x = barWidth - (place + 1) * (topBarButtonSize.width + topBarButtonGap);
    return {{x, topBarButtonTop}, topBarButtonSize};
}

// The one light colour shared by the footer and every panel, so they read as the same sheet.
gfx::Color sheetColor() {
    return gfx::Color::rgb(250, 250, 250);
}

// A panel hanging at its hidden offset until something slides it in.
std::shared_ptr<ui::View> makePanel(ui::View& root, const std::string& id,
                                    ui::LayoutConstraint*& bottom,
                                    double hiddenOffset = EditorLayout::panelHiddenOffset) {
    gfx::Rect area = root.bounds();
    auto panel = std::make_shared<ui::View>(
        gfx::Rect{0, area.height() - panelHeight, area.width(), panelHeight});
    panel->setBackgroundColor(sheetColor());
    panel->setCornerRadius(16);
    panel->setAccessibilityIdentifier(id);
    root.addSubview(panel);
    // The constraint holds the panel at hiddenOffset. The caller's field receives a plain pointer
    // to it, and slidePanel later changes its constant to move the panel in or out.
    bottom = ui::LayoutConstraint::pinBottom(*panel, hiddenOffset).get();
    return panel;
}

// The part of a panel under its buttons where a strip lies.
ui::View* stripContainer(ui::View& panel, const std::string& id, double height) {
    // Leaves the top 44 points of the panel free for the panel's own buttons.
    constexpr double stripTop = 44;
    auto container =
        std::make_shared<ui::View>(gfx::Rect{0, stripTop, panel.bounds().width(), height});
    container->setAccessibilityIdentifier(id);
    panel.addSubview(container);
    return container.get();
}

// Sets an accessibility identifier only when one is given. It returns the child as its own type,
// so the caller can store it straight into a typed outlet.
template <typename T>
T* addTo(ui::View& parent, std::shared_ptr<T> child, const std::string& id = {}) {
    if (!id.empty())
        child->setAccessibilityIdentifier(id);
    parent.addSubview(child);
    return child.get();
}

// The clear background lets the sheet under the bar show through between its cells.
std::shared_ptr<ui::CollectionView> makeBar(const gfx::Rect& frame) {
    auto layout = std::make_shared<ui::FlowLayout>();
    layout->setScrollDirection(ui::ScrollDirection::Horizontal);
    auto bar = std::make_shared<ui::CollectionView>(frame, layout);
    bar->setBackgroundColor(gfx::Color::clear());
    return bar;
}

} // namespace

// The storyboard's factory makes a new controller each time this scene is asked for, through
// make_shared, so the controller starts life held by a shared pointer.
void BackplayViewController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<BackplayViewController>(); });
}

// Members are built in the order the class declares them. The strips, objects_ and adjustments_
// are declared last, so the scroll views and fields they are given already exist when these
// initializers run. Each strip gets its scroll view, its count field, how a chosen button is
// marked, whether the strip scrolls to centre that choice, and a tap handler that calls back into
// the controller.
BackplayViewController::BackplayViewController()
    : overlayView(std::make_shared<TouchThroughView>()),
      vcPlayer(std::make_shared<player::PlayerView>()),
      rearImageView(std::make_shared<ui::ImageView>()),
      frontImageView(std::make_shared<ui::ImageView>()),
      frameScrollView(std::make_shared<ui::ScrollView>()),
      filterScrollView(std::make_shared<ui::ScrollView>()),
      stickerScrollView(std::make_shared<ui::ScrollView>()),
      fontScrollView(std::make_shared<ui::ScrollView>()), textBox(std::make_shared<ui::TextView>()),
      colorScrollView(std::make_shared<ui::ScrollView>()),
      // Each strip's button place {y, width, height, gap, corner radius}.
      frameStrip_(frameScrollView, frameScrollViewCount, {1, 59, 78, 10, 5}, Mark::BlackFrame,
                  Scroll::CentersChosen, [this](ui::Button* sender) { framebuttonTapped(sender); }),
      filterStrip_(filterScrollView, filterScrollViewCount, {1, 53, 71, 8, 8},
                   Mark::BlackFrameUnframingOthers, Scroll::Stays,
                   [this](ui::Button* sender) { FilterButtonTapped(sender); }),
      stickerStrip_(stickerScrollView, stickerScrollViewCount, {1, 78, 78, 10, 5}, Mark::BlackFrame,
                    Scroll::CentersChosen,
                    [this](ui::Button* sender) { stickerButtonTapped(sender); }),
      fontStrip_(fontScrollView, fontScrollViewCount, {12, 80, 30, 10, 12}, Mark::Inverted,
                 Scroll::Stays, [this](ui::Button* sender) { fontbuttonTapped(sender); }),
      colorStrip_(colorScrollView, colorScrollViewCount, {1, 38, 38, 10, 5}, Mark::DoubleRing,
                  Scroll::Stays, [this](ui::Button* sender) { colorbuttonTapped(sender); }),
      objects_(allStickerView, allTxtStickerView, _selectedStickerView, count, overlayView, *this),
      adjustments_(currentImg, ciContext, Context,
                   [this](const std::optional<gfx::Image>& picture) {
                       // An empty result clears the picture behind the preview. Only a real
                       // picture replaces backUpImg, so a failed render keeps the last good one.
                       rearImageView->setImage(picture);
                       if (picture)
                           backUpImg = *picture;
                   }) {}

// viewWillDisappear empties observers_, so this loop removes only the observations added after the
// screen last left.
BackplayViewController::~BackplayViewController() {
    for (const auto& token : observers_)
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    if (player)
        player->setVideoOutput({});
}

// Relies on the controller being held by a shared pointer, which the storyboard's factory
// arranges.
std::shared_ptr<BackplayViewController> BackplayViewController::sharedEditor() {
    return std::static_pointer_cast<BackplayViewController>(shared_from_this());
}

// viewDidLoad reads selectedUrl and btnTag, so these inputs must arrive before the view loads.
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
    double width = area.width();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(16, 16, 22));

    // The preview lies under the top bar's buttons, so moving it never
    // covers them.
    double previewTop = EditorLayout::topBarHeight;
    // The preview fills the space between the top bar and the 150-point footer area, and is
    // clamped to zero height on a screen too short for both.
    double previewHeight = std::max(0.0, area.height() - previewTop - footerHeight);
    auto preview = std::make_shared<ui::View>(gfx::Rect{0, previewTop, width, previewHeight});
    preview->setBackgroundColor(gfx::Color::black());
    playerView = addTo(*root, preview, "editor.player");

    // Back takes the first place from the left. Share takes the first place from the right, and
    // Done sits just inside Share.
    auto back = std::make_shared<ui::Button>(topBarButtonFromLeft(0));
    back->setTitle("Back", ui::ControlStateNormal);
    back->addTarget(ui::ControlEvent::TouchUpInside,
                    [this](ui::Control& sender) { backBtn(static_cast<ui::Button*>(&sender)); });
    addTo(*root, back, "editor.back");
    auto share = std::make_shared<ui::Button>(topBarButtonFromRight(width, 0));
    share->setTitle("Share", ui::ControlStateNormal);
    share->addTarget(ui::ControlEvent::TouchUpInside,
                     [this](ui::Control& sender) { shareBtn(static_cast<ui::Button*>(&sender)); });
    addTo(*root, share, "editor.share");
    auto done = std::make_shared<ui::Button>(topBarButtonFromRight(width, 1));
    done->setTitle("Done", ui::ControlStateNormal);
    // Done starts hidden.
    done->setHidden(true);
    doneBtn = addTo(*root, done, "editor.done");

    // Over the preview, a layer in the root's coordinates that holds the
    // overlay and lets other touches through to the preview.
    auto container = std::make_shared<TouchThroughView>(area);
    containerView = addTo(*root, container, "editor.container");

    // The footer starts where the preview ends. The panels and the text entry are added after it,
    // and the text entry last, which is how its panel ends up over the rest.
    footerView = buildFooter(*root, previewTop + previewHeight);
    buildPanels(*root);
    buildTextPanel(*root);

    setView(root);
    addPanelButtons();
}

// The tool bar on a light sheet under the preview.
ui::View* BackplayViewController::buildFooter(ui::View& root, double top) {
    gfx::Rect area = root.bounds();
    // Taller than the space left by its corner radius, so only its top
    // corners show rounded.
    constexpr double corner = 24;
    // The footer reaches 24 points past the root's bottom edge. With top at 700 on an 844-point
    // screen, it is 168 tall and ends at 868, so its rounded bottom corners fall off screen.
    auto footer =
        std::make_shared<ui::View>(gfx::Rect{0, top, area.width(), area.height() - top + corner});
    footer->setBackgroundColor(sheetColor());
    footer->setCornerRadius(corner);
    auto tools = makeBar({0, 20, area.width(), barHeight - 20});
    tools->registerCell<MainBtnsCell>("MainBtnsCell");
    mainCollection = addTo(*footer, tools, "editor.toolBar");
    // The shortcut row starts 2 points under the tool bar's bottom edge, which is at 20 + 90, so
    // it starts at 112.
    buildPanelShortcuts(*footer, tools->frame().maxY() + 2);
    return addTo(root, footer, "editor.footer");
}

// The sliding panels, each hanging below the screen on its bottom
// constraint until something slides it in.
void BackplayViewController::buildPanels(ui::View& root) {
    double width = root.bounds().width();
    frameView = stripContainer(*makePanel(root, "editor.framePanel", frameViewBottomConstraint),
                               "editor.frameStrip", 80);

    overlayCatView = makePanel(root, "editor.overlayPanel", overlayViewBottomConstraint).get();
    // The slider is inset 16 points on each side of the overlay panel.
    opacitySlider =
        addTo(*overlayCatView, std::make_shared<ui::Slider>(gfx::Rect{16, 60, width - 32, 30}));

    effectsView =
        stripContainer(*makePanel(root, "editor.effectsPanel", effectsViewBottomConstraint),
                       "editor.filterStrip", 73);
    stickerView =
        stripContainer(*makePanel(root, "editor.stickerPanel", stickerViewBottomConstraint),
                       "editor.stickerStrip", 80);

    auto adjust = makePanel(root, "editor.adjustPanel", adjustViewBottomConstraint);
    auto name = std::make_shared<ui::Label>(gfx::Rect{16, 40, width - 88, 20});
    name->setTextColor(gfx::Color::rgb(20, 20, 20));
    effectNameLbl = addTo(*adjust, name, "editor.effectName");
    // The name label stops 72 points short of the right edge. The 40-point value label sits 16 in
    // from that edge, just past the end of the name label.
    sliderLbl = addTo(*adjust, std::make_shared<ui::Label>(gfx::Rect{width - 56, 40, 40, 20}));
    effectSlider = addTo(*adjust, std::make_shared<ui::Slider>(gfx::Rect{16, 62, width - 32, 30}),
                         "editor.effectSlider");
    // The 130-point adjustment bar starts at y 96 and ends at 226, inside the 240-point panel.
    auto adjustments = makeBar({0, 96, width, barHeight + 20});
    adjustments->registerCell<AdjustCell>("AdjustCell");
    adjustCollection = addTo(*adjust, adjustments, "editor.adjustBar");

    // This is the only panel that hangs at its own hidden offset rather than the shared one.
    auto textAdjust = makePanel(root, "editor.textAdjustPanel", textAdjustViewBottomConstraint,
                                EditorLayout::textAdjustHiddenOffset);
    // The selected text's opacity, fully opaque at first like a new text.
    auto opacityName = std::make_shared<ui::Label>(gfx::Rect{16, 40, 76, 30});
    opacityName->setText("Opacity");
    opacityName->setTextColor(gfx::Color::rgb(20, 20, 20));
    addTo(*textAdjust, opacityName);
    auto opacity = std::make_shared<ui::Slider>(gfx::Rect{96, 40, width - 112, 30});
    // The opacity starts at 1 for a fully opaque text. Continuous updates make each drag step call
    // mainSliderChanged, rather than only the release.
    opacity->setValue(1);
    opacity->setContinuous(true);
    opacity->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control& sender) {
        mainSliderChanged(static_cast<ui::Slider*>(&sender));
    });
    mainSlider = addTo(*textAdjust, opacity, "editor.textOpacity");
    // The font, colour and colour-opacity rows stack at y 76, 140 and 200. The last row is 40
    // tall, so it ends exactly at the panel's 240-point height.
    fontView = addTo(*textAdjust, std::make_shared<ui::View>(gfx::Rect{0, 76, width, 60}));
    colorView = addTo(*textAdjust, std::make_shared<ui::View>(gfx::Rect{0, 140, width, 60}));
    colorOpacityView = addTo(*textAdjust, std::make_shared<ui::View>(gfx::Rect{0, 200, width, 40}));

    patternView = makePanel(root, "editor.patternPanel", patternViewBottomConstraint).get();
}

// The text entry panel: over everything when shown, the box dims the rest.
void BackplayViewController::buildTextPanel(ui::View& root) {
    // The panel covers the whole root, and its 60% black background dims everything under it.
    auto text = std::make_shared<ui::View>(root.bounds());
    text->setBackgroundColor(gfx::Color::black().withAlpha(0.6));
    textView = addTo(root, text, "editor.textEntry");
    // Its own opaque top bar hides the screen's Back, Done and Share, so
    // only the panel's two buttons show up there.
    auto bar = std::make_shared<ui::View>(
        gfx::Rect{0, 0, root.bounds().width(), EditorLayout::topBarHeight});
    // The bar takes the root's background colour, set earlier in buildScene, and falls back to
    // black only if the root has none.
    bar->setBackgroundColor(root.backgroundColor().value_or(gfx::Color::black()));
    addTo(*text, bar, "editor.textEntry.bar");
    auto cross = std::make_shared<ui::Button>(topBarButtonFromLeft(0));
    // Uses the cross picture when it can be loaded, and a Cancel title otherwise.
    if (auto picture = gfx::Image::named("btnCross"))
        cross->setImage(*picture, ui::ControlStateNormal);
    else
        cross->setTitle("Cancel", ui::ControlStateNormal);
    cross->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) {
        textviewcrossBtn(static_cast<ui::Button*>(&sender));
    });
    addTo(*bar, cross, "editor.textEntry.Cross");
    // Done is 80 by 40 with its right edge 16 points in from the screen's edge.
    auto done = std::make_shared<ui::Button>(gfx::Rect{root.bounds().width() - 96, 26, 80, 40});
    done->setTitle("Done", ui::ControlStateNormal);
    done->setTitleColor(gfx::Color::black(), ui::ControlStateNormal);
    done->setBackgroundColor(gfx::Color::white());
    done->setCornerRadius(20);
    done->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) {
        textviewdoneBtn(static_cast<ui::Button*>(&sender));
    });
    addTo(*bar, done, "editor.textEntry.Done");
}

void BackplayViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    catBtnTag = 0;
    // The text entry panel stays hidden until a text is started.
    textView->setHidden(true);
    // The working video starts as the one the home screen chose.
    newVideoUrl = selectedUrl;

    // Without a URL the player and overlay are not set up, and overlayView keeps the frame it was
    // created with.
    if (!selectedUrl) {
        foundation::log("The editor opened without a video");
    } else {
        setupPlayer(*selectedUrl);
        // sizeOverlayView fills assetWidth and assetHeight, which the next line unwraps, so it
        // must run after setupPlayer and before the overlay is framed.
        sizeOverlayView();
        overlayView->setFrame({0, 0, *assetWidth, *assetHeight});
    }

    mainCollection->setDelegate(this);
    mainCollection->setDataSource(this);
    mainCollection->reloadData();
    adjustCollection->setDelegate(this);
    adjustCollection->setDataSource(this);
    adjustCollection->reloadData();

    // The adjustment bar's first row, drawn selected from the start.
    prepareAdjustment(0);

    currentImg = resizedImage;

    // When the thumb picture is found, it serves all three sliders in both the normal and the
    // highlighted state; otherwise they keep their default thumbs.
    if (auto thumb = gfx::Image::named("thumbCircle")) {
        for (ui::Slider* slider : {mainSlider, effectSlider, opacitySlider}) {
            slider->setThumbImage(*thumb, ui::ControlStateNormal);
            slider->setThumbImage(*thumb, ui::ControlStateHighlighted);
        }
    }

    // The task holds the editor weakly, so it does not keep a closed editor alive. It lays the
    // overlay out on a later turn of the main queue, after this load has finished, and does
    // nothing if the editor is gone by then.
    std::weak_ptr<BackplayViewController> weak = sharedEditor();
    foundation::DispatchQueue::main().async([weak] {
        if (auto editor = weak.lock())
            editor->layoutOverlayView();
    });

    setupTextBox();

    // When btnTag maps to no tool, or to a tool without a branch here, the editor opens with every
    // panel hidden.
    std::optional<EditorTool> tool = toolOpenedByHomeButton(btnTag);
    if (tool == EditorTool::Text) {
        startTextEntry();
    } else if (tool == EditorTool::Stickers) {
        // A constant of 0 slides the sticker panel fully into view.
        slidePanel(stickerViewBottomConstraint, 0, EditorLayout::slowSlide);
    } else if (tool == EditorTool::Reverse) {
        // The indicator goes up before the reversal starts, because the run itself takes it down.
        showProgressIndicator("Processing..");
        startReversal();
    }

    // Each strip queues its button-making tasks on the main queue, so its buttons appear after
    // this method returns.
    setupFrameScrollView();
    setupFilterScrollView();
    setupStickerScrollView();
    setupColorScrollView();
    setupFontScrollView();
}

void BackplayViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        // Hiding the navigation bar and turning off the back swipe leave the screen's own Back
        // button as the way out.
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
    // Clearing the list keeps the destructor from removing these observations a second time.
    observers_.clear();
}

void BackplayViewController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace lumora
