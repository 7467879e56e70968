#pragma once

#include "common/HomeRouteTarget.h"
#include "editor/AdjustmentRow.h"
#include "editor/ButtonStrip.h"
#include "editor/MyDataSendingDelegateProtocol.h"
#include "editor/OverlayObjects.h"
#include "editor/StillAdjustments.h"
#include "editor/TextFonts.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Url.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "imaging/Context.h"
#include "kits/StickerView.h"
#include "kits/StickerViewDelegate.h"
#include "media/ExportSession.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::media {
class Asset;
class AssetTrack;
class Player;
class PlayerItem;
} // namespace lumora::media

namespace lumora::ui {
class Button;
class Label;
class LayoutConstraint;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class ScrollView;
class Slider;
class TapGestureRecognizer;
class TextView;
class View;
} // namespace lumora::ui

namespace lumora::imaging {
class Filter;
} // namespace lumora::imaging

namespace lumora::vision {
class WatermarkMediaItem;
} // namespace lumora::vision

namespace lumora::player {
class PlayerView;
} // namespace lumora::player

namespace lumora {

// The video editor: plays the working video under a transparent overlay
// for stickers and text, with the tool bar, the adjustment bar and the
// sliding panels. Outlets point into the screen's own view tree.
class BackplayViewController : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout,
                               public HomeRouteTarget,
                               public MyDataSendingDelegateProtocol,
                               public kits::StickerViewDelegate {
public:
    static constexpr const char* storyboardIdentifier = "BackplayViewController";
    // Registers this screen in the main storyboard.
    static void registerScene();

    BackplayViewController();
    ~BackplayViewController() override;

    std::optional<foundation::Url> audioUrl;
    std::optional<foundation::Url> selectedUrl;
    std::optional<foundation::Url> newVideoUrl;
    std::optional<foundation::Url> newURL;
    // Kept hidden: it has nothing to do.
    ui::Button* doneBtn = nullptr;
    std::shared_ptr<media::AssetTrack> assetVideoTrack;
    std::optional<double> assetWidth;
    std::optional<double> assetHeight;
    int64_t btnTag = 0;
    ui::View* containerView = nullptr;
    ui::View* playerView = nullptr;
    std::shared_ptr<ui::View> overlayView;
    std::shared_ptr<player::PlayerView> vcPlayer;
    std::shared_ptr<media::Player> player;
    ui::CollectionView* mainCollection = nullptr;
    int64_t mainCollectBtnIndex = 0;
    int64_t adjustIndex = 0;
    std::optional<bool> isFirst;
    const std::vector<std::string> commonImgArr{"reverse", "music", "filters", "sticker",
                                                "textIcon"};
    const std::vector<std::string> commonImg1Arr{"reverse1", "music1", "filters1", "sticker1",
                                                 "textIcon1"};
    const std::vector<std::string> commonTextArr{"REVERSE", "MUSIC", "FILTERS", "STICKERS", "TEXT"};
    std::vector<std::string> adjustbtnArr = adjustmentColumn(&AdjustmentRow::icon);
    std::vector<std::string> adjustbtntoggleArr = adjustmentColumn(&AdjustmentRow::selectedIcon);
    std::vector<std::string> adjustbtnTEXTArr = adjustmentColumn(&AdjustmentRow::name);
    int64_t catBtnTag = 0;
    ui::CollectionView* adjustCollection = nullptr;
    ui::Label* effectNameLbl = nullptr;
    ui::Slider* effectSlider = nullptr;
    int64_t effectTag = 0;
    double brightnessValue = 0.4;
    double contrastValue = 0.5;
    double saturationValue = 0.2;
    double sharpenValue = 0.5;
    double hueValue = 0.2;
    double tempValue = 8000;
    double VignetteValue = 6.0;
    bool isOverlayTapped = false;
    bool isAdjustTapped = false;
    ui::View* frameView = nullptr;
    ui::LayoutConstraint* frameViewBottomConstraint = nullptr;
    ui::LayoutConstraint* overlayViewBottomConstraint = nullptr;
    ui::View* effectsView = nullptr;
    ui::LayoutConstraint* effectsViewBottomConstraint = nullptr;
    // Renders the filter thumbnails and the brightness results.
    const imaging::Context ciContext;
    ui::View* stickerView = nullptr;
    ui::LayoutConstraint* stickerViewBottomConstraint = nullptr;
    ui::LayoutConstraint* adjustViewBottomConstraint = nullptr;
    const std::shared_ptr<ui::ImageView> rearImageView;
    std::shared_ptr<ui::ImageView> frontImageView;
    gfx::Image resizedImage;
    std::shared_ptr<ui::ScrollView> frameScrollView;
    int64_t frameScrollViewCount = 0;
    std::shared_ptr<ui::ScrollView> filterScrollView;
    int64_t filterScrollViewCount = 0;
    std::shared_ptr<ui::ScrollView> stickerScrollView;
    int64_t stickerScrollViewCount = 0;
    std::shared_ptr<ui::ScrollView> fontScrollView;
    int64_t fontScrollViewCount = 0;
    // Sticker and text objects on the overlay. The lists co-own them and a
    // closed object leaves both, so nothing that reads them meets a freed one.
    std::vector<std::shared_ptr<kits::StickerView>> allStickerView;
    std::vector<std::shared_ptr<kits::StickerView>> allTxtStickerView;
    std::weak_ptr<kits::StickerView> _selectedStickerView;
    int64_t count = 1;
    ui::View* textView = nullptr;
    std::shared_ptr<ui::TextView> textBox;
    bool isTextNew = false;
    ui::View* fontView = nullptr;
    ui::View* colorView = nullptr;
    std::shared_ptr<ui::ScrollView> colorScrollView;
    int64_t colorScrollViewCount = 0;
    int64_t strokeWidth = 0;
    gfx::Color strokeColor = gfx::Color::rgb(255, 255, 255);
    gfx::Color txtColor = gfx::Color::rgb(255, 255, 255);
    gfx::Color lblBgColor = gfx::Color::rgb(0, 0, 0);
    double bgcolorOpacity = 1.0;
    std::optional<gfx::Font> selectedFont;
    ui::LayoutConstraint* textAdjustViewBottomConstraint = nullptr;
    ui::Slider* mainSlider = nullptr;
    std::vector<std::string> fontArr = textFontNames();
    ui::Slider* opacitySlider = nullptr;
    gfx::Image currentImg;
    gfx::Image backUpImg;
    // Renders the other adjustments' results.
    imaging::Context Context;
    std::optional<foundation::Url> mutableVideoURL;

    // The scene's other outlets. Of the screen's operations only
    // keepPreviewControlsOnScreen() reads one: footerView, the tool bar's
    // sheet, which the preview's controls must stay above. overlayCatView
    // is the overlay panel that holds opacitySlider. The pattern panel,
    // colorOpacityView and sliderLbl are laid out and nothing more.
    ui::View* footerView = nullptr;
    ui::View* overlayCatView = nullptr;
    ui::View* patternView = nullptr;
    ui::View* colorOpacityView = nullptr;
    ui::LayoutConstraint* patternViewBottomConstraint = nullptr;
    ui::Label* sliderLbl = nullptr;

    std::shared_ptr<kits::StickerView> selectedStickerView() const; // locked weak pointer
    void setSelectedStickerView(const std::shared_ptr<kits::StickerView>& view);

    // Stickers and texts on the overlay; each new one is selected.
    void addSticker(const gfx::Image& image);
    void addTextSticker(const std::string& text);
    // The height a label of that width needs to show the whole text.
    static double heightForLabel(const std::string& text, const gfx::Font& font, double width);
    // Opens the text panel on the double-tapped text.
    void doubleTapped(ui::TapGestureRecognizer& sender);
    // The text panel's Done: places the typed text or changes the selected one.
    void textviewdoneBtn(ui::Button* sender);
    // The text-adjust panel's slider: the selected text's opacity.
    void mainSliderChanged(ui::Slider* sender);

    // The objects' reports.
    void stickerViewDidBeginMoving(kits::StickerView& sticker) override;
    void stickerViewDidTap(kits::StickerView& sticker) override;
    void stickerViewDidClose(kits::StickerView& sticker) override;

    // Inputs from the home screen.
    void receiveHomeInputs(const HomeRouteInputs& inputs) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void backBtn(ui::Button* sender);

    // Preview, overlay and gestures.
    void setupPlayer(const foundation::Url& url);
    void layoutOverlayView();
    // Sets assetWidth and assetHeight to the picture as the player shows it.
    void sizeOverlayView();
    int64_t videoOrientation(const std::shared_ptr<media::Asset>& of);
    void restartPlayback();
    // Gesture actions for a view that carries recognisers. None of the
    // video's own views does: a drag on the picture would slide it away
    // from the objects laid over it, which move by their own handles.
    void handlePanGestureWithSender(ui::PanGestureRecognizer& sender);
    void pinchRecognizedWithPinch(ui::PinchGestureRecognizer& pinch);
    void handleRotateWithRecognizer(ui::RotationGestureRecognizer& recognizer);
    // The end-of-play observations the screen holds, ended when it leaves.
    const std::vector<foundation::ObserverToken>& endOfPlayObservers() const { return observers_; }
    // Loops the item: restartPlayback() each time it plays to its end.
    void observeEndOfPlay(const void* item);

    // A new soundtrack: the picture-only copy recombined with the song.
    using VideoOnlyCompletion =
        std::function<void(std::optional<foundation::Error>, std::optional<foundation::Url>)>;
    void didPickAudio(const foundation::Url& url) override;
    void addMusic(const foundation::Url& url);
    // Writes the picture-only copy; the completion runs once, with the copy
    // or why there is none, on the export's queue or (when no export
    // starts) at once.
    void exportVideoWithoutAudio(const foundation::Url& url, VideoOnlyCompletion completion);
    // On the export's queue: logs the status and hands on `copy`, the file
    // the export was given, which is all it needs of the screen.
    static void videoOnlyExportFinished(const media::ExportSession& session,
                                        const foundation::Url& copy,
                                        const VideoOnlyCompletion& completion);
    // The same from the session's status and error.
    static void videoOnlyExportFinished(media::ExportSession::Status status,
                                        const std::optional<foundation::Error>& error,
                                        const foundation::Url& copy,
                                        const VideoOnlyCompletion& completion);
    void removeFileIfExists(const foundation::Url& at);
    void mergeMusicWithVideo(const foundation::Url& audioURL);
    // The recombination's result URL, or why there is none.
    void musicMergeFinished(const foundation::Result<foundation::Url>& merged);

    // The share button: the working video goes to the result screen, with
    // the overlay's objects burned into it first when any were placed.
    void shareBtn(ui::Button* sender);
    void exportAndShare();

    // The reversal of the working video.
    void startReversal();
    void reloadPlayer(const foundation::Url& url);

    // The tool bar and the adjustment bar (both served by the screen).
    int numberOfItems(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collectionView,
                                                        ui::IndexPath indexPath) override;
    void didSelectItem(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    gfx::Size sizeForItem(ui::CollectionView& collectionView, ui::FlowLayout& layout,
                          ui::IndexPath indexPath) override;
    double minimumLineSpacing(ui::CollectionView& collectionView, ui::FlowLayout& layout,
                              int section) override;
    double minimumInteritemSpacing(ui::CollectionView& collectionView, ui::FlowLayout& layout,
                                   int section) override;
    // Opens a new text: the keyboard comes up and the text panel slides in.
    void startTextEntry();
    void showTextPanel();

    // Sliding panels: ease-in, no delay.
    void animatePanel(double duration, const std::function<void()>& animations);
    void setPanelBottomConstraint(ui::LayoutConstraint* constraint, double constant);
    void framesDone(ui::Button* sender);
    void frameReset(ui::Button* sender);
    void filterDoneBtn(ui::Button* sender);
    void filterCancel(ui::Button* sender);
    void stickerDone(ui::Button* sender);
    void stickerCancel(ui::Button* sender);
    void txtAdjustDone(ui::Button* sender);
    void txtAdjustCross(ui::Button* sender);
    void overlayDone(ui::Button* sender);
    void overlayReset(ui::Button* sender);
    void adjustDone(ui::Button* sender);
    void adjustCancel(ui::Button* sender);
    // The overlay panel's opacity slider.
    void opacitySliderChanged(ui::Slider* sender);

    // The text entry box, and the text panel's Cross: drops the entry.
    void setupTextBox();
    void textviewcrossBtn(ui::Button* sender);

    // The five strips of buttons, built once at load; each button is made
    // in its own main-queue task.
    using StripGeometry = ButtonStrip::Geometry;
    void setupFrameScrollView();
    void setupFilterScrollView();
    void setupStickerScrollView();
    void setupFontScrollView();
    void setupColorScrollView();
    void attachStripScrollView(const std::shared_ptr<ui::ScrollView>& scrollView,
                               ui::View* container, const std::function<void()>& loader);
    void loadFrameButtons();
    void loadFilterButtons();
    void loadStickerButtons();
    void loadFontButtons();
    void loadColorButtons();
    void addFrameButton(int64_t index, double& runningX, const StripGeometry& geometry);
    void addFilterButton(int64_t index, double& runningX, const StripGeometry& geometry);
    void addStickerButton(int64_t index, double& runningX, const StripGeometry& geometry);
    void addFontButton(int64_t index, double& runningX, const StripGeometry& geometry);
    void addColorButton(int64_t index, double& runningX, const StripGeometry& geometry);
    void framebuttonTapped(ui::Button* sender);
    void FilterButtonTapped(ui::Button* sender);
    void stickerButtonTapped(ui::Button* sender);
    void fontbuttonTapped(ui::Button* sender);
    void colorbuttonTapped(ui::Button* sender);

    // The person on the working video over a background picture, played as
    // the pending result; the facility's completion lands here on the main
    // queue.
    void backgroundSwapFinished(const std::optional<foundation::Url>& url);
    // No frame of the working video showed a person: nothing changes but
    // the indicator, and an alert says so.
    void noPersonFound();

    // Filters previewed on every frame, and a filtered copy written beside.
    void applyFilter(const std::shared_ptr<imaging::Filter>& filter);
    void filterExportFinished(const foundation::Url& url);

    // The adjustment slider's action and the adjustments of the still
    // picture behind it; each starts from currentImg.
    void effectSliderChanged(ui::Slider* sender);
    void applyBrightness(double value);
    void applyContrast(double value);
    void applySaturation(double value);
    void applySharpen(double value);
    void applyVignette(double value);
    void applyTemperature(double value);
    void applyColorControls(const std::string& key, double value);
    // The slider's single-precision value, which the hue filter takes as it
    // is: widening it for the row's call loses nothing.
    void applyHue(double value);

    // The panels that no tool opens, slid in from the footer's shortcuts.
    void showFramesPanel(ui::Button* sender);
    void showAdjustPanel(ui::Button* sender);
    // Moves the preview back so its play button and scrubber stay usable.
    void keepPreviewControlsOnScreen();

private:
    // The video at `url` as a plain player shows it (at its track's transform).
    static std::shared_ptr<media::PlayerItem> plainItem(const foundation::Url& url);
    void buildScene();
    ui::View* buildFooter(ui::View& root, double top);
    void buildPanels(ui::View& root);
    void buildTextPanel(ui::View& root);
    // A row of small buttons in the footer from `top` down.
    void buildPanelShortcuts(ui::View& footer, double top);
    // Placed, selected, and the overlay over the preview.
    void placeOnOverlay(const std::shared_ptr<kits::StickerView>& object,
                        OverlayObjects::Kind kind);
    void styleSelectedTextFont(const std::string& fontName);
    void markSelectedTextFont();
    void colorSelectedText(gfx::Color color);
    void addPanelButtons();
    void slidePanel(ui::LayoutConstraint* constraint, double constant, double duration);
    void selectTool(int64_t index);
    void selectAdjustment(int64_t index);
    void prepareAdjustment(std::size_t index);
    std::shared_ptr<BackplayViewController> sharedEditor();

    // The steps of the share's burn-in.
    std::optional<gfx::Image> renderOverlay();
    void startBurnIn(const std::shared_ptr<vision::WatermarkMediaItem>& item);
    void burnInFinished(const foundation::Result<foundation::Url>& result, bool stickerAdded,
                        bool textAdded);
    void adoptBurnedInVideo(const foundation::Url& url);
    void finishBurnIn();
    void burnInFailed(const std::string& line);
    void pushShareScreen();

    // The reversal's indicator, shown before a run; the run takes it down.
    void showProgressIndicator(const std::string& status);
    // Adopts a run's result: the new working video, played in a later turn.
    void showReversedVideo(const foundation::Url& url);
    void showReversalFailure();
    void showPlainWorkingVideo();
    // The working video in the player again, from its start, looping.
    void playWorkingVideoLooping();
    void replaceBackground(std::size_t row);
    // Plays the working video again without a filter, once.
    void playUnfiltered();
    void exportFilteredCopy(const std::shared_ptr<media::PlayerItem>& item);
    // The filter panel's choice: a filter whose copy is being written or has
    // been; the panel's Done adopts the copy, waiting for it if need be.
    struct ChosenFilter {
        bool exporting = true;
        std::optional<foundation::Url> copy;
        bool adoptWhenExported = false;
    };
    void filteredCopyEnded(const std::optional<foundation::Url>& copy);
    void adoptChosenFilter();
    std::optional<ChosenFilter> chosenFilter_;
    // Renders the configured filter off the main queue and shows the result.
    void showAdjustedImage(const std::shared_ptr<imaging::Filter>& from,
                           const imaging::Context& context);
    // The working video's picture where the preview stands, as the still
    // picture to adjust, shown over the preview.
    void takeStillPicture();
    std::optional<foundation::Url> stillPictureSource_;

    std::vector<foundation::ObserverToken> observers_;

    // The machinery behind the fields above, given those fields.
    ButtonStrip frameStrip_;
    ButtonStrip filterStrip_;
    ButtonStrip stickerStrip_;
    ButtonStrip fontStrip_;
    ButtonStrip colorStrip_;
    OverlayObjects objects_;
    StillAdjustments adjustments_;
};

} // namespace lumora
