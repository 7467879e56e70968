#pragma once

#include "services/MediaItem.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace lumora::ui {
class Label;
}
namespace lumora::services {
class MusicLibrary;
}

namespace lumora::kits {

class MediaPickerController;

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    // The delegate dismisses the picker.
    virtual void mediaPickerDidPickMediaItems(MediaPickerController& mediaPicker,
                                              const std::vector<services::MediaItem>& items) = 0;
    virtual void mediaPickerDidCancel(MediaPickerController& mediaPicker) = 0;
};

// The music library's picker: a sheet listing the user's songs with their
// artist and length, a prompt and Cancel. A song that cannot be read says
// so and is not handed over.
class MediaPickerController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    // Over the shared library unless given one (which must outlive the picker).
    MediaPickerController();
    explicit MediaPickerController(services::MusicLibrary& library);
    ~MediaPickerController() override;

    // Held weakly, like the platform's delegates.
    void setDelegate(std::weak_ptr<MediaPickerControllerDelegate> delegate);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
    bool allowsPickingMultipleItems() const { return multiple_; }
    void setAllowsPickingMultipleItems(bool allows) { multiple_ = allows; }

    const std::vector<services::MediaItem>& items() const { return items_; }
    void reloadItems();
    // What a tap on song `index` and on Cancel do.
    void pickItem(std::size_t index);
    void cancel();
    // The message shown for a song that cannot be used; empty when none.
    std::string message() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView,
                                                  ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    services::MusicLibrary& library_;
    std::weak_ptr<MediaPickerControllerDelegate> delegate_;
    std::string prompt_;
    bool multiple_ = false;
    std::vector<services::MediaItem> items_;
    ui::TableView* list_ = nullptr;
    ui::Label* promptLabel_ = nullptr;
    ui::Label* messageLabel_ = nullptr;
    ui::Label* emptyLabel_ = nullptr;
};

} // namespace lumora::kits
