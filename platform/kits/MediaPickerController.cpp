/*
 * Drives the music picker sheet. loadView builds a bar, a prompt, a song list, a message line and
 * an empty-library notice, and keeps plain pointers to the parts it updates later; the root view
 * owns them all. Each appearance applies the prompt again and rereads the library into items_,
 * which backs the list's rows. A tap reaches pickItem, which either shows why a song cannot be
 * read or hands that one song to the delegate.
 */
#include "kits/MediaPickerController.h"

#include "foundation/Log.h"
#include "kits/PickerSheetBar.h"
#include "services/MusicLibrary.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

#include <cmath>
#include <cstdio>

namespace lumora::kits {

namespace {

// Heights in points, stacked from the top: bar, then prompt, then the list, which fills everything
// above the message strip at the bottom.
constexpr double barHeight = PickerSheetBar::height;
constexpr double promptHeight = 32;
constexpr double messageHeight = 44;
constexpr double rowHeight = 60;
constexpr const char* cellIdentifier = "MediaPickerCell";

// Rounds to whole seconds, then splits them into minutes and two-digit seconds: 184.6 becomes 185,
// shown as "3:05".
std::string clockText(double seconds) {
    auto whole = static_cast<long>(std::lround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// "Title", then "Artist · 3:05" below it, or the reason the song cannot play.
std::string rowText(const services::MediaItem& item) {
    // A non-empty problem replaces the artist-and-length line.
    if (!item.problem.empty())
        return item.title + "\n" + item.problem;
    std::string detail = item.artist.empty() ? "Unknown artist" : item.artist;
    return item.title + "\n" + detail + " · " + clockText(item.playbackDuration);
}

std::shared_ptr<ui::Label> makeLabel(const gfx::Rect& frame, double size, gfx::Color color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(gfx::Font::system(size));
    label->setTextColor(color);
    label->setTextAlignment(gfx::TextAlignment::Center);
    return label;
}

} // namespace

MediaPickerController::MediaPickerController()
    : MediaPickerController(services::MusicLibrary::shared()) {}

MediaPickerController::MediaPickerController(services::MusicLibrary& library) : library_(library) {}

// loadView gave the list this controller as a plain pointer for both roles, so clearing them stops
// a list held elsewhere from calling into a destroyed controller.
MediaPickerController::~MediaPickerController() {
    if (list_) {
        list_->setDataSource(nullptr);
        list_->setDelegate(nullptr);
    }
}

void MediaPickerController::setDelegate(std::weak_ptr<MediaPickerControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void MediaPickerController::reloadItems() {
    items_ = library_.items();
    // The labels stay null until loadView runs, so a reload before then only refreshes items_. The
    // empty notice shows only when the library returned no songs.
    if (emptyLabel_) {
        emptyLabel_->setText("No songs in " + library_.folder().path());
        emptyLabel_->setHidden(!items_.empty());
    }
    // A fresh list starts without the previous unreadable-song message.
    if (messageLabel_)
        messageLabel_->setText({});
    if (list_)
        list_->reloadData();
}

void MediaPickerController::pickItem(std::size_t index) {
    if (index >= items_.size())
        return;
    const services::MediaItem& item = items_[index];
    // A song without an asset URL is never handed over: its reason goes to the log, the user sees
    // a message, and the picker stays up.
    if (!item.assetURL) {
        foundation::log("MediaPickerController: " + item.file.lastPathComponent() + ": " +
                        item.problem);
        if (messageLabel_)
            messageLabel_->setText("\"" + item.title + "\" cannot be read. Pick another song.");
        return;
    }
    // The delegate gets a one-item list and does the dismissing; if it is gone, the picker
    // dismisses itself.
    if (auto delegate = delegate_.lock())
        delegate->mediaPickerDidPickMediaItems(*this, {item});
    else
        dismiss(true);
}

void MediaPickerController::cancel() {
    if (auto delegate = delegate_.lock())
        delegate->mediaPickerDidCancel(*this);
    else
        dismiss(true);
}

std::string MediaPickerController::message() const {
    return messageLabel_ ? messageLabel_->text() : std::string();
}

void MediaPickerController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::white());

    // The Cancel closure holds the controller weakly, so the button does not keep it alive.
    // weak_from_this yields a Responder pointer, hence the cast back.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    PickerSheetBar bar(area.size.width, "mediaPicker.cancel", [weak] {
        if (auto self = std::static_pointer_cast<MediaPickerController>(weak.lock()))
            self->cancel();
    });
    bar.title()->setText("Music");

    auto prompt =
        makeLabel({0, barHeight, area.size.width, promptHeight}, 14, gfx::Color{0.4, 0.4, 0.4, 1});
    prompt->setText(prompt_);
    promptLabel_ = prompt.get();

    // On an 800-point screen the list starts at 88 and is 800 - 88 - 44 = 668 points tall.
    double top = barHeight + promptHeight;
    auto list = std::make_shared<ui::TableView>(
        gfx::Rect{0, top, area.size.width, area.size.height - top - messageHeight});
    list->setAccessibilityIdentifier("mediaPicker.list");
    list->setRowHeight(rowHeight);
    list->setDataSource(this);
    list->setDelegate(this);
    list_ = list.get();

    auto message =
        makeLabel({12, area.size.height - messageHeight, area.size.width - 24, messageHeight}, 14,
                  gfx::Color{0.8, 0.1, 0.1, 1});
    message->setNumberOfLines(0);
    messageLabel_ = message.get();

    auto empty = makeLabel({20, area.size.height / 2 - 20, area.size.width - 40, 40}, 15,
                           gfx::Color{0.5, 0.5, 0.5, 1});
    empty->setNumberOfLines(0);
    empty->setHidden(true);
    emptyLabel_ = empty.get();

    // The list goes in first, so the bar and the labels added after it draw above it.
    for (const auto& view :
         std::vector<std::shared_ptr<ui::View>>{list, bar.view(), prompt, message, empty})
        root->addSubview(view);
    setView(root);
}

void MediaPickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // setPrompt only stores the text, so a prompt set after loading reaches the label here.
    if (promptLabel_)
        promptLabel_->setText(prompt_);
    reloadItems();
}

int MediaPickerController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(items_.size());
}

std::shared_ptr<ui::TableViewCell> MediaPickerController::cellForRow(ui::TableView& tableView,
                                                                     ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCell(cellIdentifier, indexPath);
    // A null cell, or a row outside items_, is returned untouched.
    if (!cell || indexPath.row() < 0 || indexPath.row() >= static_cast<int>(items_.size()))
        return cell;
    const services::MediaItem& item = items_[std::size_t(indexPath.row())];
    ui::Label* label = cell->textLabel();
    label->setNumberOfLines(2);
    label->setFont(gfx::Font::system(15));
    // Songs without an asset URL draw grey, matching the refusal pickItem gives them.
    label->setTextColor(item.assetURL ? gfx::Color::black() : gfx::Color{0.6, 0.6, 0.6, 1});
    label->setText(rowText(item));
    return cell;
}

void MediaPickerController::didSelectRow(ui::TableView&, ui::IndexPath indexPath) {
    // Negative rows are dropped before the unsigned conversion, which would turn them into huge
    // indexes.
    if (indexPath.row() >= 0)
        pickItem(std::size_t(indexPath.row()));
}

} // namespace lumora::kits
