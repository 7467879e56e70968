/*
 * Declares the song picker, which is its own table data source and delegate and the media library
 * picker's delegate. The public fields hold the chosen song's URL, the preview player, the list's
 * titles and the outlets. loadView fills the outlets and viewDidLoad wires the table, so the
 * outlets are null until the view has loaded. A picked song leaves through the delegate only when
 * Done is tapped.
 */
#pragma once

#include "editor/ExportError.h"
#include "editor/MyDataSendingDelegateProtocol.h"
#include "foundation/Error.h"
#include "foundation/Url.h"
#include "kits/MediaPickerController.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::media {
class Player;
}
namespace lumora::ui {
class Button;
class Label;
class LayoutConstraint;
} // namespace lumora::ui

namespace lumora {

// The list of songs the editor can take as its soundtrack: the app's own
// songs and, in the first row, the user's music library. A tap previews a
// song; Done hands the chosen one to the delegate.
class MusicViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public kits::MediaPickerControllerDelegate {
public:
    // The name registerScene files the factory under in the main storyboard.
    static constexpr const char* storyboardIdentifier = "MusicViewController";
    // Must run before the storyboard can make this controller; the factory makes it shared-owned,
    // which sharedPicker relies on.
    static void registerScene();

    // The copy's URL, or why there is none: the session's error, or
    // ExportError::unableToCreateExporter.
    using CopyCompletion = std::function<void(foundation::Result<foundation::Url>)>;

    // Either a bundle song's URL or the m4a copy of a library pick; musicDone passes it on only
    // while the file exists.
    std::optional<foundation::Url> audioUrl;
    std::optional<foundation::Url> mutableVideoURL;
    std::optional<foundation::Url> mainVideoURL, videoURL, finalVideoURL, urlWithFrame;
    ui::TableView* catTable = nullptr;
    // Non-owning; the panel made in loadView owns the table.
    ui::TableView* musicTable = nullptr;
    // Non-owning and possibly null; musicCross checks it before animating it.
    ui::LayoutConstraint* musicViewBottomConstraint = nullptr;
    // Indexed by table row: entry 0 is the library row's label, and every other entry names a
    // bundle mp3 without its extension.
    const std::vector<std::string> musicArray{"Select from Music Library",
                                              "A day to remember",
                                              "Acoustic breeze",
                                              "Action",
                                              "Adventure",
                                              "African",
                                              "Along the river",
                                              "Anthem",
                                              "Art Of Silence",
                                              "Better days",
                                              "Birth of a hero",
                                              "Bright",
                                              "Buddy",
                                              "Cute",
                                              "Deepblue",
                                              "Groove",
                                              "Happiness",
                                              "Heartbreaking",
                                              "Small guitar",
                                              "Smile",
                                              "Sunny",
                                              "Sweet",
                                              "Tenderness"};
    // Title of the last bundle song chosen; library picks leave it as it was.
    std::string selectedSong;
    // The playing preview, or null; each new preview replaces it, and stopPreview pauses and drops
    // it.
    std::shared_ptr<media::Player> player;
    std::string topText;
    // Non-owning pointer to the bar's title label.
    ui::Label* topLabel = nullptr;
    std::optional<foundation::Url> fileURL;
    // Receives the song from musicDone; while it is null, Done does nothing.
    std::shared_ptr<MyDataSendingDelegateProtocol> delegate;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Ignores the section: any section reports every entry of musicArray.
    int numberOfRows(ui::TableView& tableView, int section) override;
    double heightForRow(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView,
                                                  ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void mediaPickerDidPickMediaItems(kits::MediaPickerController& mediaPicker,
                                      const std::vector<services::MediaItem>& items) override;
    void mediaPickerDidCancel(kits::MediaPickerController& mediaPicker) override;

    // Starts a new player for a parseable URL string; an unparseable one is ignored.
    void playPreview(const std::string& urlString);
    // The completion runs on the export queue, or at once if the exporter cannot be created.
    void exportAudioToM4A(const foundation::Url& assetURL, CopyCompletion completion);
    // Expects exactly one of the two; on the main queue it dismisses the HUD and previews a copy
    // or logs the error.
    void handleAudioExport(const std::optional<foundation::Url>& url,
                           const std::optional<foundation::Error>& error);

    // Actions.
    void musicDone(ui::Button* sender);
    // Slides the panel off, then dismisses without animation.
    void musicCross(ui::Button* sender);
    void backBtn(ui::Button* sender);

private:
    // Safe to call repeatedly; it does nothing without a player.
    void stopPreview();
    void chooseSong(const std::string& title);
    void copyPickedItem(const services::MediaItem& item);
    // The controller as a shared pointer, for weak captures and the picker's delegate.
    std::shared_ptr<MusicViewController> sharedPicker();
};

} // namespace lumora
