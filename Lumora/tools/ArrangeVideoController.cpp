/*
 * Shows a screen for putting video clips in order before merging them. Three parallel vectors hold
 * each clip's URL, thumbnail and duration text, filled by addClip from the clip handed over by the
 * home screen and from picker results. The grid counts and draws from imgArray, and a long press
 * drags its cells, with moveItem exchanging two clips. A trim button in each cell opens the video
 * editor, and a saved trim replaces the clip at selectedVideoTag. Done merges every clip with a
 * readable picture through KVVideoManager and pushes the result screen; asynchronous callbacks
 * hold the screen weakly.
 */
#include "tools/ArrangeVideoController.h"

#include "common/ImagePickerShared.h"
#include "common/PresentAlert.h"
#include "common/ResultScreenFactory.h"
#include "engine/KVVideoManager.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "kits/ImagePickerController.h"
#include "kits/ImagePickerInfo.h"
#include "kits/ProgressHud.h"
#include "kits/Toast.h"
#include "kits/VideoEditorController.h"
#include "media/Asset.h"
#include "media/ImageGenerator.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "player/PlayerViewController.h"
#include "services/SoundPlayer.h"
#include "tools/GridCell.h"
#include "ui/Button.h"
#include "ui/FlowLayout.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

#include <charconv>
#include <cstdint>

namespace lumora {

namespace {

constexpr double sideMargin = 12;
// Side of every square bar button; the heading between the two top buttons has the same height.
constexpr double barButton = 44;
const gfx::Color ink = gfx::Color::rgb(30, 30, 36);

// Minutes as the shortest decimal text that reads back as the same number.
std::string minutesText(const foundation::Url& url) {
    // A 90-second clip gives 1.5, and a 100-second one 1.6666666666666667, exactly the digits the
    // double needs; 32 characters hold any double in that form.
    double minutes = media::Asset::make(url)->duration().seconds() / 60;
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, minutes).ptr;
    return std::string(text, end);
}

// Stands in for a clip whose picture cannot be read, so the grid keeps one
// item per clip.
gfx::Image placeholderThumbnail() {
    // An opaque mid-grey square, 8 by 8 pixels in RGBA order: 256 bytes, each pixel 96, 96, 96
    // with alpha 255.
    constexpr int side = 8;
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 96;
        rgba[i + 3] = 255;
    }
    return gfx::Image::fromPixels(side, side, rgba);
}

} // namespace

void ArrangeVideoController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<ArrangeVideoController>(); });
}

ArrangeVideoController::ArrangeVideoController()
    : vcPlayer(std::make_shared<player::PlayerView>()) {}

ArrangeVideoController::~ArrangeVideoController() {
    stopLooping();
}

// Needs the controller to be owned by a shared_ptr, as registerScene's factory makes it; every
// weak pointer in the callbacks below comes from here.
std::shared_ptr<ArrangeVideoController> ArrangeVideoController::sharedScreen() {
    return std::static_pointer_cast<ArrangeVideoController>(shared_from_this());
}

void ArrangeVideoController::receiveHomeInputs(const HomeRouteInputs& inputs) {
    // Only the URL is kept. viewDidLoad reads it, so the inputs must arrive before the view loads
    // for the first clip to appear.
    selectedURL = inputs.selectedUrl;
}

void ArrangeVideoController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(244, 244, 248));
    // The buttons hold the screen weakly, so the view tree never keeps the controller alive.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Captures root and weak by reference, so it may only be called inside loadView.
    auto barButtonAt = [&](double x, double y, const char* picture, const char* identifier,
                           void (ArrangeVideoController::*action)(ui::Button*)) {
        auto button = std::make_shared<ui::Button>(gfx::Rect{x, y, barButton, barButton});
        button->setImage(gfx::Image::named(picture), ui::ControlStateNormal);
        button->setAccessibilityIdentifier(identifier);
        button->addTarget(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control& sender) {
            // The action is a member pointer called on the locked screen; the sender is passed as
            // a Button, or as null if the control is not one.
            if (auto self = std::static_pointer_cast<ArrangeVideoController>(weak.lock()))
                ((*self).*action)(dynamic_cast<ui::Button*>(&sender));
        });
        root->addSubview(button);
    };

    // Taller screens get a lower bar: on an 844-point screen top is 50, on a 667-point one 26.
    double top = area.size.height >= 812 ? 50 : 26;
    barButtonAt(sideMargin, top, "btnBack", "arrange.back", &ArrangeVideoController::backBtn);
    barButtonAt(area.size.width - sideMargin - barButton, top, "btnMerge", "arrange.done",
                &ArrangeVideoController::doneBtn);
    auto heading = std::make_shared<ui::Label>(gfx::Rect{
        sideMargin + barButton, top, area.size.width - 2 * (sideMargin + barButton), barButton});
    heading->setText("Arrange Clips");
    heading->setFont(gfx::Font::system(19));
    heading->setTextColor(ink);
    heading->setTextAlignment(gfx::TextAlignment::Center);
    root->addSubview(heading);

    double stageTop = top + barButton + 12;
    // The stage takes 45% of what lies below it: on a 390 by 844 screen stageTop is 106 and the
    // stage is (844 - 106) * 0.45 = 332.1 high.
    double stageHeight = (area.size.height - stageTop) * 0.45;
    auto container = std::make_shared<ui::View>(
        gfx::Rect{sideMargin, stageTop, area.size.width - 2 * sideMargin, stageHeight});
    container->setBackgroundColor(gfx::Color::rgb(20, 20, 24));
    container->setCornerRadius(12);
    container->setClipsToBounds(true);
    container->setAccessibilityIdentifier("arrange.player");
    root->addSubview(container);
    // Both raw pointers name the same container, which the view tree owns.
    containerView = container.get();
    playerView = container.get();

    double gridTop = stageTop + stageHeight + 12;
    // The grid fills the space down to 80 points above the bottom, leaving room for the add
    // button; with the numbers above it starts at 450.1 and is 313.9 high.
    auto grid = std::make_shared<ui::CollectionView>(
        gfx::Rect{0, gridTop, area.size.width, area.size.height - gridTop - barButton - 36});
    grid->registerCell<GridCell>(GridCell::reuseIdentifier);
    // A drop exchanges two clips (moveItem), so the drag shows that exchange.
    grid->setInteractiveMovementStyle(ui::InteractiveMovementStyle::Exchange);
    grid->setBackgroundColor(gfx::Color::white());
    grid->setAccessibilityIdentifier("arrange.grid");
    root->addSubview(grid);
    gridCollectionview = grid.get();

    // Centred, with its bottom 24 points above the screen's edge: from 776 to 820 on an 844-point
    // screen.
    barButtonAt((area.size.width - barButton) / 2, area.size.height - barButton - 24, "btnAdd",
                "arrange.add", &ArrangeVideoController::addNewBtn);
    setView(root);
}

void ArrangeVideoController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    kits::Toast::show(*view(), "Long press and drag to arrage videos.", 3.0,
                      kits::ToastPosition::Center);
    // The first clip goes into the arrays before the grid has its data source.
    if (selectedURL)
        addClip(*selectedURL);
    else
        foundation::log("ArrangeVideoController: opened without a first clip");
    // The grid counts its items when it gets its data source, so that
    // comes first.
    gridCollectionview->setDelegate(this);
    gridCollectionview->setDataSource(this);
    gridCollectionview->reloadData();
    // The preview plays only this first clip; clips added later appear in the grid alone.
    if (selectedURL)
        setupPlayer(*selectedURL);

    // The long press drives the grid's interactive movement and, like every other callback here,
    // holds the screen weakly.
    longPressGesture = std::make_shared<ui::LongPressGestureRecognizer>();
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    longPressGesture->addTarget([weak](ui::GestureRecognizer& gesture) {
        if (auto self = weak.lock())
            self->handleLongGesture(gesture);
    });
    gridCollectionview->addGestureRecognizer(longPressGesture);
}

void ArrangeVideoController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The screen draws its own back and done buttons, so the navigation bar is hidden while it
    // shows.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
}

void ArrangeVideoController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The preview is paused and unhooked, so it neither plays on nor restarts from its end-of-play
    // notification after the screen has gone.
    if (player)
        player->pause();
    stopLooping();
}

void ArrangeVideoController::backBtn(ui::Button*) {
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void ArrangeVideoController::addNewBtn(ui::Button*) {
    checkPhotoLibraryAccess();
}

void ArrangeVideoController::doneBtn(ui::Button*) {
    mergeClips();
}

// Adding clips.

void ArrangeVideoController::checkPhotoLibraryAccess() {
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // runPhotoAccessFlow picks among these steps from the current authorization status; each step
    // does something only while the screen exists.
    PhotoAccessSteps steps;
    steps.present = [weak] {
        if (auto self = weak.lock())
            self->presentVideoPicker();
    };
    // The function passed as second argument is ignored; the picker is presented through this
    // screen's presentPickerIfAuthorized.
    steps.presentIfAuthorized = [weak](services::AuthorizationStatus status,
                                       std::function<void()>) {
        if (auto self = weak.lock())
            self->presentPickerIfAuthorized(status);
    };
    steps.openSettings = [weak] {
        if (auto self = weak.lock())
            self->openAppSettings();
    };
    runPhotoAccessFlow(services::PhotoLibrary::shared().authorizationStatus(), *this, steps);
}

void ArrangeVideoController::presentPickerIfAuthorized(services::AuthorizationStatus status) {
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    lumora::presentPickerIfAuthorized(status, [weak] {
        if (auto self = weak.lock())
            self->presentVideoPicker();
    });
}

void ArrangeVideoController::presentVideoPicker() {
    // Only movies can be picked.
    presentConfiguredImagePicker(*this, sharedScreen(), "public.movie");
}

void ArrangeVideoController::openAppSettings() {
    lumora::openAppSettings();
}

void ArrangeVideoController::imagePickerControllerDidCancel(kits::ImagePickerController& picker) {
    picker.dismiss(true);
}

void ArrangeVideoController::imagePickerControllerDidFinishPicking(
    kits::ImagePickerController& picker, const kits::ImagePickerInfo& info) {
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // The clip is appended once the picker has gone; an answer without a media URL adds nothing.
    picker.dismiss(true, [weak, url = info.mediaURL] {
        auto self = weak.lock();
        if (self && url)
            self->appendVideo(*url);
    });
}

void ArrangeVideoController::appendVideo(const foundation::Url& url) {
    addClip(url);
    // The grid reloads to count the new item, while the preview keeps playing what it played.
    gridCollectionview->reloadData();
}

// The three arrays grow together, one entry per clip; the placeholder keeps imgArray, which the
// grid counts, as long as urlArray.
void ArrangeVideoController::addClip(const foundation::Url& url) {
    urlArray.push_back(url);
    durationArray.push_back(minutesText(url));
    imgArray.push_back(thumbnail(url).value_or(placeholderThumbnail()));
}

std::optional<gfx::Image> ArrangeVideoController::thumbnail(const foundation::Url& url) {
    auto generator = media::ImageGenerator::make(media::Asset::make(url));
    generator->setAppliesPreferredTrackTransform(true);
    // The frame at 1/60 s, turned upright by the track's transform; nothing when it cannot be
    // made.
    auto picture = generator->copyImage(media::Time::make(1, 60));
    if (!picture)
        return std::nullopt;
    return picture.value();
}

// The preview.

void ArrangeVideoController::setupPlayer(const foundation::Url& url) {
    // The player view fills the stage and plays through the app's sound sink.
    player = media::Player::make(url);
    player->setAudioSink(services::SoundPlayer::makeSink());
    vcPlayer->setPlayer(player);
    vcPlayer->setBackgroundColor(gfx::Color{0, 0, 0, 0});
    vcPlayer->setFrame(playerView->bounds());
    vcPlayer->setShowsPlaybackControls(true);
    playerView->addSubview(vcPlayer);

    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // play() is posted to the main queue from a global one, so it runs on a later main-queue pass
    // after setup returns, and not at all if the screen is gone by then.
    foundation::DispatchQueue::global().async([weak] {
        foundation::DispatchQueue::main().async([weak] {
            auto self = weak.lock();
            if (self && self->player)
                self->player->play();
        });
    });
    // Arms the restart-at-end loop for the player's current item.
    loopPreview();
}

void ArrangeVideoController::loopPreview() {
    // At most one observer exists: the previous one goes before a new one is added.
    stopLooping();
    // The observer watches only the item that is current now, so after replaceCurrentItem the loop
    // must be armed again, as replaceTrimmedClip does.
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // The player belongs to the main thread, so the loop runs there whoever
    // posts the end of play.
    endOfPlayObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, player->currentItem().get(),
        foundation::DeliveryMode::MainQueue, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->restartPreview();
        });
}

void ArrangeVideoController::stopLooping() {
    // Runs from viewWillDisappear and from the destructor; the token is cleared after removal.
    foundation::NotificationCenter::defaultCenter().removeObserver(endOfPlayObserver_);
    endOfPlayObserver_ = {};
}

void ArrangeVideoController::restartPreview() {
    if (!player)
        return;
    // Seeking to zero before play makes an ended preview start over.
    player->seek(media::Time::zero());
    player->play();
}

// The grid.

int ArrangeVideoController::numberOfItems(ui::CollectionView&, int) {
    // The grid counts thumbnails, and addClip keeps exactly one per URL.
    return static_cast<int>(imgArray.size());
}

std::shared_ptr<ui::CollectionViewCell>
ArrangeVideoController::cellForItem(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    // A cell that cannot be dequeued is returned as null, unconfigured.
    auto cell = collectionView.dequeue<GridCell>(GridCell::reuseIdentifier, indexPath);
    if (cell)
        configureCell(*cell, indexPath.item);
    return cell;
}

void ArrangeVideoController::configureCell(GridCell& cell, int item) {
    cell.previewImageView->setCornerRadius(5);
    cell.previewImageView->setClipsToBounds(true);
    // at() throws if the grid asks for an item past the thumbnails.
    cell.previewImageView->setImage(imgArray.at(static_cast<std::size_t>(item)));
    // A reused cell must not trim the clip it showed before as well.
    cell.trimBtn->removeTargets(ui::ControlEvent::TouchUpInside);
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    cell.trimBtn->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
        if (auto self = weak.lock())
            self->trimTapped(dynamic_cast<ui::Button*>(&sender));
    });
    // The tag is the cell's current index, which trimTapped reads back; every reload rewrites it,
    // so after an exchange it still names the clip shown.
    cell.trimBtn->setTag(item);
    // A reused cell may still be wiggling from before, so the animation and its flag are reset.
    cell.removeAnimation(GridCell::wiggleKey);
    cell.isAnimate = false;
}

// Fixed 80-point squares; rows sit 2 points apart, with no extra space between items in a row.
gfx::Size ArrangeVideoController::sizeForItem(ui::CollectionView&, ui::FlowLayout&, ui::IndexPath) {
    return {80, 80};
}

double ArrangeVideoController::minimumLineSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return 2;
}

double ArrangeVideoController::minimumInteritemSpacing(ui::CollectionView&, ui::FlowLayout&, int) {
    return 0;
}

ui::EdgeInsets ArrangeVideoController::insetForSection(ui::CollectionView&, ui::FlowLayout&, int) {
    return {2, 5, 5, 5};
}

bool ArrangeVideoController::canMoveItem(ui::CollectionView&, ui::IndexPath) {
    return true;
}

void ArrangeVideoController::moveItem(ui::CollectionView& collectionView, ui::IndexPath from,
                                      ui::IndexPath to) {
    // Exchanges rather than shifts, as the grid's Exchange style shows: dropping item 0 on item 3
    // of A, B, C, D gives D, B, C, A.
    auto s = static_cast<std::size_t>(from.item);
    auto d = static_cast<std::size_t>(to.item);
    // An index outside either array leaves everything as it was.
    if (s >= urlArray.size() || d >= urlArray.size() || s >= imgArray.size() ||
        d >= imgArray.size())
        return;
    std::swap(urlArray[s], urlArray[d]);
    std::swap(imgArray[s], imgArray[d]);
    // The reload redraws both cells and rewrites their trim tags.
    collectionView.reloadData();
}

void ArrangeVideoController::didSelectItem(ui::CollectionView&, ui::IndexPath indexPath) {
    auto item = static_cast<std::size_t>(indexPath.item);
    if (item >= urlArray.size())
        return;
    // Each tap plays the clip in its own player screen, started once the presentation completes; a
    // screen already released by then plays nothing.
    auto preview = std::make_shared<player::PlayerViewController>();
    preview->setPlayer(media::Player::make(urlArray[item]));
    preview->player()->setAudioSink(services::SoundPlayer::makeSink());
    std::weak_ptr<player::PlayerViewController> shown = preview;
    present(preview, true, [shown] {
        if (auto screen = shown.lock())
            screen->player()->play();
    });
}

void ArrangeVideoController::handleLongGesture(ui::GestureRecognizer& gesture) {
    using State = ui::GestureRecognizer::State;
    switch (gesture.state()) {
    case State::Began:
        // Began picks the cell under the finger in grid coordinates; a press on empty space starts
        // no movement.
        if (auto item = gridCollectionview->indexPathForItem(gesture.location(gridCollectionview)))
            gridCollectionview->beginInteractiveMovementForItem(*item);
        break;
    case State::Changed:
        // Changed follows the finger in the recognizer's view, the grid it was added to.
        gridCollectionview->updateInteractiveMovementTargetPosition(
            gesture.location(gesture.view()));
        break;
    case State::Ended:
        gridCollectionview->endInteractiveMovement();
        break;
    // Every state but Began, Changed and Ended cancels the movement.
    default:
        gridCollectionview->cancelInteractiveMovement();
        break;
    }
}

// Trimming.

void ArrangeVideoController::trimTapped(ui::Button* sender) {
    if (!sender)
        return;
    // The tag is kept for replaceTrimmedClip, which runs after the editor saves; a tag outside the
    // clips opens nothing.
    selectedVideoTag = sender->tag();
    if (selectedVideoTag < 0 || static_cast<std::size_t>(selectedVideoTag) >= urlArray.size())
        return;
    openTrimEditor(urlArray[static_cast<std::size_t>(selectedVideoTag)]);
}

void ArrangeVideoController::openTrimEditor(const foundation::Url& url) {
    // A file the editor refuses is only logged; the user sees nothing.
    if (!kits::VideoEditorController::canEditVideoAtPath(url.path())) {
        foundation::log("Can't edit video at " + url.path());
        return;
    }
    auto editor = std::make_shared<kits::VideoEditorController>();
    editor->videoPath = url.path();
    editor->videoMaximumDuration = 350;
    editor->videoQuality = kits::VideoEditorQuality::IFrame960x540;
    // The screen receives the editor's save, fail and cancel callbacks below.
    editor->delegate = sharedScreen();
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    present(editor, true);
}

void ArrangeVideoController::videoEditorControllerDidSave(kits::VideoEditorController& editor,
                                                          const std::string& path) {
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // The clip is replaced after the editor is gone, and only if the screen still exists.
    editor.dismiss(true, [weak, path] {
        if (auto self = weak.lock())
            self->replaceTrimmedClip(path);
    });
}

void ArrangeVideoController::videoEditorControllerDidFail(kits::VideoEditorController& editor,
                                                          const foundation::Error&) {
    editor.dismiss(true);
}

void ArrangeVideoController::videoEditorControllerDidCancel(kits::VideoEditorController& editor) {
    editor.dismiss(true);
}

// The URL is replaced in place. The thumbnail changes only when the trimmed file gives one, and
// the preview switches to the trimmed clip with its loop armed again.
void ArrangeVideoController::replaceTrimmedClip(const std::string& path) {
    // The clip list may have changed while the trimmer was up.
    if (selectedVideoTag < 0 || static_cast<std::size_t>(selectedVideoTag) >= urlArray.size()) {
        foundation::log("ArrangeVideoController: no clip at " + std::to_string(selectedVideoTag) +
                        " for the trimmed file " + path);
        return;
    }
    auto i = static_cast<std::size_t>(selectedVideoTag);
    auto url = foundation::Url::fileUrl(path);
    urlArray[i] = url;
    durationArray.push_back(minutesText(url));
    // Without a readable picture the old thumbnail stays and the grid is not reloaded.
    if (auto picture = thumbnail(url); picture && i < imgArray.size()) {
        imgArray[i] = *picture;
        gridCollectionview->reloadData();
    }
    // Before setupPlayer has run there is no preview to update.
    if (!player)
        return;
    player->replaceCurrentItem(media::PlayerItem::make(url));
    player->play();
    loopPreview();
}

// Merging.

void ArrangeVideoController::mergeClips() {
    // Nothing happens when there are no clips or while a merge is running.
    if (urlArray.empty())
        return;
    if (merging_) {
        foundation::log("ArrangeVideoController: a merge is already running");
        return;
    }
    // Both lists are rebuilt on each merge, following the current order of urlArray.
    assetArr.clear();
    leftOutClips_.clear();
    for (const auto& url : urlArray) {
        auto asset = media::Asset::make(url);
        // A clip without a readable picture would only be dropped by the
        // engine; name it to the user instead.
        if (auto readable = KVVideoManager::readablePicture(*asset)) {
            assetArr.push_back(std::move(asset));
        } else {
            foundation::log("Can't read clip " + url.path() + ": " +
                            readable.error().description());
            leftOutClips_.push_back(url.lastPathComponent());
        }
    }
    // When no clip is readable there is no merge, only an alert naming every clip.
    if (assetArr.empty()) {
        reportLeftOutClips(leftOutClips_);
        return;
    }
    // Set just before the merge starts; mergeFinished clears it on every answer.
    merging_ = true;
    kits::ProgressHud::useStandardDefaults();
    kits::ProgressHud::show("Merging..");
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    KVVideoManager::shared().mergeVideos(assetArr, false,
                                         [weak](foundation::Result<foundation::Url> merged) {
                                             // An answer that arrives after the screen is gone is
                                             // ignored.
                                             auto self = weak.lock();
                                             if (!self)
                                                 return;
                                             if (merged)
                                                 self->mergeFinished(merged.value(), std::nullopt);
                                             else
                                                 self->mergeFinished(std::nullopt, merged.error());
                                         });
}

void ArrangeVideoController::mergeFinished(std::optional<foundation::Url> url,
                                           std::optional<foundation::Error> error) {
    // Cleared first, so any answer allows the next merge.
    merging_ = false;
    if (error) {
        foundation::log("Error:" + error->description());
        // The indicator is taken down before the alert appears.
        kits::ProgressHud::dismiss();
        presentAlert(*this, std::string("Merge failed"), error->description(), {std::string("OK")},
                     {});
        return;
    }
    // The indicator blocks the screen: an answer without a movie must still
    // take it down, or nothing could be tapped again.
    kits::ProgressHud::dismiss();
    if (!url) {
        foundation::log("ArrangeVideoController: the merge ended without a movie");
        return;
    }
    // newVideoUrl is what showResult hands on; the preview now holds the merged movie, paused.
    newVideoUrl = url;
    player->replaceCurrentItem(media::PlayerItem::make(*newVideoUrl));
    player->pause();
    // With every clip merged, the result screen comes straight away.
    if (leftOutClips_.empty()) {
        showResult();
        return;
    }
    std::weak_ptr<ArrangeVideoController> weak = sharedScreen();
    // Names are joined with commas, so a.mov and b.mov give "a.mov, b.mov"; the result screen
    // follows only once OK is tapped.
    std::string names;
    for (const auto& name : leftOutClips_)
        names += (names.empty() ? "" : ", ") + name;
    presentAlert(*this, std::string("Some clips were left out"),
                 "Could not read " + names + ". The other clips were merged.", {std::string("OK")},
                 {[weak](const ui::AlertAction&) {
                     if (auto self = weak.lock())
                         self->showResult();
                 }});
}

void ArrangeVideoController::reportLeftOutClips(const std::vector<std::string>& names) {
    // The same comma join as in mergeFinished.
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : ", ") + name;
    presentAlert(*this, std::string("Nothing to merge"), "Could not read " + list + ".",
                 {std::string("OK")}, {});
}

void ArrangeVideoController::showResult() {
    ResultScreenInputs inputs;
    inputs.isVideo = true;
    inputs.videoURL = newVideoUrl;
    auto result = makeResultScreen(*this, inputs);
    auto* navigation = navigationController();
    // Without a result screen or a navigation stack there is only a log line.
    if (!result || !navigation) {
        foundation::log("ArrangeVideoController: the result screen cannot be shown");
        return;
    }
    navigation->pushViewController(result, true);
}

} // namespace lumora
