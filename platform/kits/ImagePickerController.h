#pragma once

#include "gfx/Image.h"
#include "kits/ImagePickerControllerDelegate.h"
#include "services/PhotoAsset.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::ui {
class Button;
class Label;
} // namespace lumora::ui

namespace lumora::services {
class PhotoLibrary;
} // namespace lumora::services

namespace lumora::kits {

enum class ImagePickerSourceType { PhotoLibrary, SavedPhotosAlbum };

// The photo library's picker: a grid of the library's pictures or videos,
// newest first, for the media types asked for, with a Cancel button. A tap
// on an item tells the delegate what was picked; the delegate dismisses the
// picker. Its settings stay as set from one presentation to the next.
class ImagePickerController : public ui::ViewController,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* mediaTypeImage = "public.image";
    static constexpr const char* mediaTypeMovie = "public.movie";

    // Makes a video's thumbnail of about the given size in points; none
    // when it cannot. Without one, videos show a plain tile.
    using VideoThumbnailMaker =
        std::function<std::optional<gfx::Image>(const foundation::Url& file, gfx::Size size)>;
    static void setVideoThumbnailMaker(VideoThumbnailMaker maker);

    // Over the shared library unless given one (which must outlive the picker).
    ImagePickerController();
    explicit ImagePickerController(services::PhotoLibrary& library);
    ~ImagePickerController() override;

    // Held weakly, like the platform's delegates.
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate);
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    // Only the types listed are shown. Unknown names match nothing.
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types);
    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }

    // The items the grid shows, as last read from the library.
    const std::vector<services::PhotoAsset>& assets() const { return assets_; }
    void reloadAssets();

    // What a tap on item `index` and on Cancel do.
    void pickItem(std::size_t index);
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The grid.
    int numberOfItems(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collectionView,
                                                        ui::IndexPath indexPath) override;
    void didSelectItem(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    gfx::Size sizeForItem(ui::CollectionView& collectionView, ui::FlowLayout& layout,
                          ui::IndexPath indexPath) override;

private:
    // Makes an item's thumbnail and reads a video's length off the main
    // thread, then shows them.
    void loadPreview(const services::PhotoAsset& asset, gfx::Size size);
    void showPreview(const std::string& id, const std::optional<gfx::Image>& thumbnail,
                     std::optional<double> duration);
    std::string titleText() const;

    services::PhotoLibrary& library_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    bool allowsEditing_ = false;
    std::vector<std::string> mediaTypes_{mediaTypeImage};
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;

    std::vector<services::PhotoAsset> assets_;
    // Thumbnails by item, kept while the picker lives; a null entry is one
    // being made.
    std::map<std::string, std::optional<gfx::Image>> thumbnails_;
    // Video lengths in seconds by item; none when unreadable.
    std::map<std::string, std::optional<double>> durations_;
    std::shared_ptr<ui::CollectionView> grid_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> emptyLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
};

} // namespace lumora::kits
