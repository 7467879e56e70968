/*
 * Builds and runs the song picker: a dimmed full-screen root holding a rounded panel with three
 * bar buttons, a title and the song list. Row 0 opens the media library picker, and any other row
 * looks up an mp3 of that name in the app bundle and previews it. A library pick is exported to an
 * m4a file in the temporary directory, then brought back to the main queue and handed to
 * handleAudioExport, which previews it. Both paths set audioUrl, which Done hands to the delegate.
 * The preview is stopped on every selection, whenever the view disappears, and after Done.
 */
#include "editor/MusicViewController.h"

#include "editor/MusicCell.h"
#include "engine/CompositionExport.h"
#include "foundation/Bundle.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "gfx/Font.h"
#include "kits/ProgressHud.h"
#include "media/Asset.h"
#include "media/ExportSession.h"
#include "media/Player.h"
#include "services/SoundPlayer.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

namespace lumora {

namespace {

// heightForRow gives this height to every row, the library row included.
constexpr double rowHeight = 60;
constexpr double barButton = 44;
// The bar's buttons and title lie this far down, and the list as far below.
constexpr double barTop = 8;
constexpr double sideMargin = 16;
// The constant musicCross gives the panel's bottom constraint to move the panel off before the
// picker closes.
constexpr double crossOffset = -900;
constexpr const char* cellIdentifier = "MusicCell";
const gfx::Color panelColor = gfx::Color::rgb(244, 244, 248);

// Falls back to the system font at the same size when Poppins-Medium cannot be loaded.
gfx::Font rowFont(double size) {
    return gfx::Font::named("Poppins-Medium", size).value_or(gfx::Font::system(size));
}

} // namespace

void MusicViewController::registerScene() {
    ui::Storyboard::main().registerScene(storyboardIdentifier,
                                         [] { return std::make_shared<MusicViewController>(); });
}

// Needs a shared_ptr to own the controller already, as the scene factory below provides;
// shared_from_this yields the Responder base, hence the cast.
std::shared_ptr<MusicViewController> MusicViewController::sharedPicker() {
    return std::static_pointer_cast<MusicViewController>(shared_from_this());
}

void MusicViewController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(0, 0, 0).withAlpha(0.35));
    // Button handlers hold the controller weakly, so the buttons never keep it alive, and a tap
    // after it is gone does nothing.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto act = [weak](void (MusicViewController::*action)(ui::Button*)) {
        return [weak, action](ui::Control& sender) {
            // The sender is cast to Button; a control of any other kind reaches the action as
            // null.
            if (auto self = std::static_pointer_cast<MusicViewController>(weak.lock()))
                ((*self).*action)(dynamic_cast<ui::Button*>(&sender));
        };
    };

    // Screens at least 812 points tall leave 50 points above the panel, others 26; on an 844-point
    // screen the panel starts at 50 and is 794 tall.
    double top = area.size.height >= 812 ? 50 : 26;
    auto panel =
        std::make_shared<ui::View>(gfx::Rect{0, top, area.size.width, area.size.height - top});
    panel->setBackgroundColor(panelColor);
    panel->setCornerRadius(18);
    panel->setClipsToBounds(true);
    root->addSubview(panel);
    // Kept as a non-owning pointer; musicCross animates its constant.
    musicViewBottomConstraint = ui::LayoutConstraint::pinBottom(*panel, 0).get();

    // Each button shows its picture, carries an accessibility identifier and sends TouchUpInside
    // to the given action through act.
    auto button = [&](gfx::Rect frame, const char* image, const char* id,
                      void (MusicViewController::*action)(ui::Button*)) {
        auto made = std::make_shared<ui::Button>(frame);
        made->setImage(gfx::Image::named(image), ui::ControlStateNormal);
        made->setAccessibilityIdentifier(id);
        made->addTarget(ui::ControlEvent::TouchUpInside, act(action));
        panel->addSubview(made);
    };
    double width = area.size.width;
    button({sideMargin, barTop, barButton, barButton}, "btnBack", "music.back",
           &MusicViewController::backBtn);
    // On a 390-point screen Cross spans 270 to 314 and Done 330 to 374, so Cross sits one margin
    // to the left of Done.
    button({width - 2 * (sideMargin + barButton), barTop, barButton, barButton}, "btnCross",
           "music.cross", &MusicViewController::musicCross);
    button({width - sideMargin - barButton, barTop, barButton, barButton}, "btnDone", "music.done",
           &MusicViewController::musicDone);
    // Starts right of Back and stops where Cross begins: on a 390-point screen it spans 80 to 270.
    auto title = std::make_shared<ui::Label>(gfx::Rect{80, barTop, width - 200, barButton});
    title->setText("Music");
    title->setFont(rowFont(19));
    title->setTextColor(gfx::Color::black());
    panel->addSubview(title);
    topLabel = title.get();

    // The list starts 8 + 44 + 8 = 60 points into the panel and takes the rest of its height.
    double listTop = barTop + barButton + barTop;
    auto table = std::make_shared<ui::TableView>(
        gfx::Rect{0, listTop, width, panel->frame().size.height - listTop});
    table->setAccessibilityIdentifier("music.table");
    table->setBackgroundColor(gfx::Color::white());
    table->registerCell<MusicCell>(cellIdentifier);
    panel->addSubview(table);
    musicTable = table.get();

    setView(root);
}

void MusicViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The table exists only after loadView, so wiring and the first reload happen here.
    musicTable->setDelegate(this);
    musicTable->setDataSource(this);
    musicTable->reloadData();
}

void MusicViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    stopPreview();
}

// Does nothing when no preview is playing; otherwise pauses the player and releases it.
void MusicViewController::stopPreview() {
    if (!player)
        return;
    player->pause();
    player.reset();
}

int MusicViewController::numberOfRows(ui::TableView&, int) {
    return int(musicArray.size());
}

double MusicViewController::heightForRow(ui::TableView&, ui::IndexPath) {
    return rowHeight;
}

std::shared_ptr<ui::TableViewCell> MusicViewController::cellForRow(ui::TableView& tableView,
                                                                   ui::IndexPath indexPath) {
    // Reused cells keep their earlier text, alignment, font and icon, so both branches below set
    // every one of them.
    auto cell = tableView.dequeueReusableCell(cellIdentifier, indexPath);
    auto row = size_t(indexPath.row());
    // A failed dequeue, or a row past the list, comes back unconfigured.
    if (!cell || row >= musicArray.size())
        return cell;
    ui::Label* label = cell->textLabel();
    label->setTextColor(gfx::Color::black());
    label->setNumberOfLines(0);
    label->setAdjustsFontSizeToFitWidth(true);
    // Row 0 is the library entry: centred and without the play icon; song rows show the title with
    // ".mp3" and the icon.
    if (row == 0) {
        label->setText(musicArray[row]);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setFont(rowFont(18));
        cell->imageView()->setImage(std::nullopt);
    } else {
        label->setText("  " + musicArray[row] + ".mp3");
        label->setTextAlignment(gfx::TextAlignment::Left);
        label->setFont(rowFont(15));
        cell->imageView()->setImage(gfx::Image::named("playBtn"));
    }
    cell->setNeedsLayout();
    return cell;
}

void MusicViewController::didSelectRow(ui::TableView&, ui::IndexPath indexPath) {
    // Any tap, the library row included, stops the current preview first.
    stopPreview();
    auto row = indexPath.row();
    if (row == 0) {
        auto picker = std::make_shared<kits::MediaPickerController>();
        picker->setDelegate(sharedPicker());
        picker->setPrompt("Pick a Song");
        picker->setAllowsPickingMultipleItems(false);
        present(picker, true);
        return;
    }
    // Song rows map straight onto musicArray, whose entry 0 is the library label.
    if (row > 0 && size_t(row) < musicArray.size())
        chooseSong(musicArray[size_t(row)]);
}

void MusicViewController::chooseSong(const std::string& title) {
    // A song missing from the bundle is only logged; audioUrl and selectedSong keep the earlier
    // choice.
    auto song = foundation::Bundle::main().url(title, "mp3");
    if (!song) {
        foundation::log("MusicViewController: the song " + title + " is missing");
        return;
    }
    audioUrl = song;
    selectedSong = title;
    playPreview(audioUrl->absoluteString());
}

void MusicViewController::playPreview(const std::string& urlString) {
    // An unparseable string leaves player untouched.
    auto url = foundation::Url::parse(urlString);
    if (!url)
        return;
    player = media::Player::make(*url);
    player->setAudioSink(services::SoundPlayer::makeSink());
    player->play();
}

void MusicViewController::mediaPickerDidPickMediaItems(
    kits::MediaPickerController& mediaPicker, const std::vector<services::MediaItem>& items) {
    // An empty pick only closes the picker.
    if (items.empty()) {
        mediaPicker.dismiss(true);
        return;
    }
    // Only the first item is used; the picker allows a single choice.
    services::MediaItem item = items.front();
    kits::ProgressHud::useStandardDefaults();
    // The HUD shown here is dismissed in copyPickedItem's failure branch, in its main-queue hop
    // when the controller is gone, or in handleAudioExport.
    kits::ProgressHud::show("Please wait..");
    std::weak_ptr<MusicViewController> weak = sharedPicker();
    // The copy starts only once the picker has finished closing.
    mediaPicker.dismiss(true, [weak, item] {
        if (auto self = weak.lock())
            self->copyPickedItem(item);
    });
}

void MusicViewController::copyPickedItem(const services::MediaItem& item) {
    if (!item.assetURL) {
        foundation::log("The picked song has no file to read: " + item.title);
        kits::ProgressHud::dismiss();
        return;
    }
    std::weak_ptr<MusicViewController> weak = sharedPicker();
    // The export reports on its own queue, so the outcome is moved to the main queue before any UI
    // is touched.
    exportAudioToM4A(*item.assetURL, [weak](foundation::Result<foundation::Url> copy) {
        foundation::DispatchQueue::main().async([weak, copy] {
            auto self = weak.lock();
            // Even with the controller gone, the HUD is still dismissed.
            if (!self)
                kits::ProgressHud::dismiss();
            else if (copy)
                self->handleAudioExport(copy.value(), std::nullopt);
            else
                self->handleAudioExport(std::nullopt, copy.error());
        });
    });
}

void MusicViewController::mediaPickerDidCancel(kits::MediaPickerController& mediaPicker) {
    mediaPicker.dismiss(true);
}

void MusicViewController::exportAudioToM4A(const foundation::Url& assetURL,
                                           CopyCompletion completion) {
    // Each copy gets a fresh UUID file name in the temporary directory, so repeated picks never
    // overwrite each other.
    ExportRequest request;
    request.asset = media::Asset::make(assetURL);
    request.preset = media::ExportSession::Preset::AppleM4A;
    request.fileType = media::fileTypeFromIdentifier("com.apple.m4a-audio");
    request.outputUrl = foundation::FileManager::defaultManager()
                            .temporaryDirectory()
                            .appendingPathComponent(foundation::Uuid::make().string())
                            .appendingPathExtension("m4a");
    // ReportOn::ExportQueue means the completion runs on the export's queue, not the main one.
    auto started = CompositionExport::start(
        request, CompositionExport::ReportOn::ExportQueue,
        [completion](const std::shared_ptr<media::ExportSession>& session) {
            completion(CompositionExport::outcome(*session));
        });
    if (!started)
        completion(toError(ExportError::unableToCreateExporter));
}

void MusicViewController::handleAudioExport(const std::optional<foundation::Url>& url,
                                            const std::optional<foundation::Error>& error) {
    // The HUD goes first, whatever the outcome.
    kits::ProgressHud::dismiss();
    // Success replaces audioUrl with the copy and previews it; a failure keeps the earlier choice
    // and only logs.
    if (url && !error) {
        audioUrl = url;
        playPreview(audioUrl->absoluteString());
        return;
    }
    foundation::log("export failed: " + foundation::describe(error));
}

void MusicViewController::musicDone(ui::Button*) {
    // Without a delegate, Done does nothing and the picker stays open.
    if (!delegate)
        return;
    // Only a song that is still there goes to the editor: nothing chosen,
    // or a copy gone from the temporary folder, closes like back.
    if (!audioUrl || !foundation::FileManager::defaultManager().fileExists(*audioUrl))
        foundation::log(audioUrl ? "The chosen song is gone: " + audioUrl->lastPathComponent()
                                 : std::string("No song chosen"));
    else
        delegate->didPickAudio(*audioUrl);
    // The preview stops once the dismissal has finished; viewWillDisappear has already stopped it
    // earlier.
    std::weak_ptr<MusicViewController> weak = sharedPicker();
    dismiss(true, [weak] {
        if (auto self = weak.lock())
            self->stopPreview();
    });
}

void MusicViewController::musicCross(ui::Button*) {
    stopPreview();
    // With the list gone, the dimmed screen left behind would cover the
    // editor and take every touch: the picker goes once the list is out.
    std::weak_ptr<MusicViewController> weak = sharedPicker();
    // Over 0.5 seconds with ease-in, the panel's bottom constraint moves to crossOffset, and only
    // then is the picker dismissed without animation.
    ui::View::animate(
        0.5, 0, ui::AnimationCurve::EaseIn,
        [this] {
            if (musicViewBottomConstraint)
                musicViewBottomConstraint->setConstant(crossOffset);
            view()->layoutIfNeeded();
        },
        [weak](bool) {
            if (auto self = weak.lock())
                self->dismiss(false);
        });
}

void MusicViewController::backBtn(ui::Button*) {
    // No song is passed on; viewWillDisappear stops the preview.
    dismiss(true);
}

} // namespace lumora
