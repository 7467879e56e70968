/*
 * Shows the photo library as a four-column grid under a bar with a title and Cancel. reloadAssets,
 * run on each viewWillAppear, fetches the chosen media types newest first. cellForItem fills cells
 * from caches keyed by local identifier; on a miss, loadPreview renders the thumbnail and reads
 * the video length on a background queue, then showPreview, back on the main queue, stores them
 * and updates visible cells. Picking or cancelling goes to the delegate, or dismisses the picker
 * when there is none. Video thumbnails come only from an installed process-wide maker.
 */
#include "kits/ImagePickerController.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/GraphicsContext.h"
#include "kits/ImagePickerCell.h"
#include "kits/PickerSheetBar.h"
#include "media/Asset.h"
#include "services/PhotoLibrary.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lumora::kits {

namespace {

constexpr double barHeight = PickerSheetBar::height;
constexpr double spacing = 2;
constexpr int columns = 4;

std::mutex makerMutex;
// Shared by all pickers and read from background queues, so every access holds makerMutex.
ImagePickerController::VideoThumbnailMaker& videoThumbnailMaker() {
    static ImagePickerController::VideoThumbnailMaker maker;
    return maker;
}

// The picture scaled to cover a square of `size`, cropped in the middle.
std::optional<gfx::Image> coverThumbnail(const gfx::Image& picture, gfx::Size size, double scale) {
    // Empty or zero-sized pictures give none, which also keeps the scale factor from dividing by
    // zero.
    if (picture.isEmpty() || picture.size().width <= 0 || picture.size().height <= 0)
        return std::nullopt;
    auto context = gfx::GraphicsContext::imageContext(size, false, scale);
    if (!context)
        return std::nullopt;
    // The larger ratio covers the square: a 400×200 picture into 100×100 gives factor 0.5, drawn
    // 200×100 at x = −50, so 50 points are cropped from each side.
    double factor =
        std::max(size.width / picture.size().width, size.height / picture.size().height);
    gfx::Size drawn{picture.size().width * factor, picture.size().height * factor};
    context->drawImage(picture, {(size.width - drawn.width) / 2, (size.height - drawn.height) / 2,
                                 drawn.width, drawn.height});
    return context->makeImage();
}

std::optional<gfx::Image> makeThumbnail(const services::PhotoAsset& asset, gfx::Size size,
                                        double scale) {
    if (asset.mediaType == services::AssetMediaType::Video) {
        // The maker is copied under the lock and called outside it, so a slow frame grab does not
        // block setVideoThumbnailMaker.
        ImagePickerController::VideoThumbnailMaker maker;
        {
            std::lock_guard lock(makerMutex);
            maker = videoThumbnailMaker();
        }
        if (!maker)
            return std::nullopt;
        auto frame = maker(asset.url, size);
        return frame ? coverThumbnail(*frame, size, scale) : std::nullopt;
    }
    // Anything that is not a video is read as a picture file at the asset's path.
    auto picture = gfx::Image::fromFile(asset.url.path());
    return picture ? coverThumbnail(*picture, size, scale) : std::nullopt;
}

// A video's length; none when it cannot be read.
std::optional<double> videoDuration(const services::PhotoAsset& asset) {
    if (asset.mediaType != services::AssetMediaType::Video)
        return std::nullopt;
    auto file = media::Asset::make(asset.url);
    media::Time length = file ? file->duration() : media::Time::zero();
    // A length that is not numeric or not above zero counts as unknown.
    if (!length.isNumeric() || !(length > media::Time::zero()))
        return std::nullopt;
    return length.seconds();
}

} // namespace

void ImagePickerController::setVideoThumbnailMaker(VideoThumbnailMaker maker) {
    std::lock_guard lock(makerMutex);
    videoThumbnailMaker() = std::move(maker);
}

ImagePickerController::ImagePickerController()
    : ImagePickerController(services::PhotoLibrary::shared()) {}

ImagePickerController::ImagePickerController(services::PhotoLibrary& library) : library_(library) {}

// The grid was handed raw pointers to this controller in loadView; clearing them stops a grid that
// is still around from calling back into it.
ImagePickerController::~ImagePickerController() {
    if (grid_) {
        grid_->setDataSource(nullptr);
        grid_->setDelegate(nullptr);
    }
}

void ImagePickerController::setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void ImagePickerController::setMediaTypes(std::vector<std::string> types) {
    mediaTypes_ = std::move(types);
}

void ImagePickerController::reloadAssets() {
    // With neither type listed, nothing is fetched and the grid shows "Nothing to show".
    bool pictures = std::ranges::find(mediaTypes_, mediaTypeImage) != mediaTypes_.end();
    bool videos = std::ranges::find(mediaTypes_, mediaTypeMovie) != mediaTypes_.end();
    std::vector<services::PhotoAsset> found;
    if (pictures)
        found = library_.fetchAssets(services::AssetMediaType::Image);
    if (videos) {
        auto more = library_.fetchAssets(services::AssetMediaType::Video);
        found.insert(found.end(), more.begin(), more.end());
    }
    // The stable sort puts the newest first; assets with equal dates keep fetch order, pictures
    // ahead of videos.
    std::ranges::stable_sort(found,
                             [](const services::PhotoAsset& a, const services::PhotoAsset& b) {
                                 return a.creationDate > b.creationDate;
                             });
    assets_ = std::move(found);
    // The labels and grid are null until loadView, so reloadAssets also works before the view
    // exists.
    if (titleLabel_)
        titleLabel_->setText(titleText());
    if (emptyLabel_) {
        emptyLabel_->setText(videos && !pictures   ? "No videos"
                             : pictures && !videos ? "No pictures"
                                                   : "Nothing to show");
        emptyLabel_->setHidden(!assets_.empty());
    }
    if (grid_)
        grid_->reloadData();
}

void ImagePickerController::pickItem(std::size_t index) {
    // An out-of-range index is logged and ignored.
    if (index >= assets_.size()) {
        foundation::log("ImagePickerController: no item " + std::to_string(index) + " to pick");
        return;
    }
    const services::PhotoAsset& asset = assets_[index];
    ImagePickerInfo info;
    info.phAsset = asset;
    // Videos carry their file as mediaURL and pictures as imageURL; both carry the asset itself.
    if (asset.mediaType == services::AssetMediaType::Video) {
        info.mediaType = mediaTypeMovie;
        info.mediaURL = asset.url;
    } else {
        info.mediaType = mediaTypeImage;
        info.imageURL = asset.url;
    }
    // The delegate is held weakly; once it is gone the picker dismisses itself instead.
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidFinishPicking(*this, info);
    else
        dismiss(true);
}

void ImagePickerController::cancel() {
    if (auto delegate = delegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
    else
        dismiss(true);
}

std::string ImagePickerController::titleText() const {
    bool pictures = std::ranges::find(mediaTypes_, mediaTypeImage) != mediaTypes_.end();
    bool videos = std::ranges::find(mediaTypes_, mediaTypeMovie) != mediaTypes_.end();
    if (videos && !pictures)
        return "Videos";
    if (pictures && !videos)
        return "Photos";
    return "Library";
}

void ImagePickerController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::white());

    // The bar's closure holds only a weak pointer, so it does not keep the picker alive; the cast
    // is needed because weak_from_this yields a Responder.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    PickerSheetBar bar(area.size.width, "imagePicker.cancel", [weak] {
        if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock()))
            self->cancel();
    });
    titleLabel_ = bar.title();
    titleLabel_->setText(titleText());
    cancelButton_ = bar.cancelButton();
    // The left margin flexes, so Cancel stays at the right edge when the width changes.
    cancelButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);

    auto layout = std::make_shared<ui::FlowLayout>();
    layout->setMinimumLineSpacing(spacing);
    layout->setMinimumInteritemSpacing(spacing);
    grid_ = std::make_shared<ui::CollectionView>(
        gfx::Rect{0, barHeight, area.size.width, area.size.height - barHeight}, layout);
    grid_->setAccessibilityIdentifier("imagePicker.grid");
    grid_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    grid_->setBackgroundColor(gfx::Color::white());
    grid_->registerCell<ImagePickerCell>(ImagePickerCell::reuseIdentifier);
    grid_->setDataSource(this);
    grid_->setDelegate(this);

    emptyLabel_ = std::make_shared<ui::Label>(
        gfx::Rect{20, area.size.height / 2 - 20, area.size.width - 40, 40});
    emptyLabel_->setTextAlignment(gfx::TextAlignment::Center);
    emptyLabel_->setTextColor(gfx::Color{0.5, 0.5, 0.5, 1});
    emptyLabel_->setHidden(true);

    root->addSubview(grid_);
    // The bar is added after the grid so it stays above it, and the empty label goes last, on top
    // of both.
    root->addSubview(bar.view());
    root->addSubview(emptyLabel_);
    setView(root);
}

void ImagePickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The library may have changed, and so may the media types, since the
    // last time this picker was up.
    reloadAssets();
    // While it slides in, the grid takes no touch: the second tap of a
    // double tap on what opened it would otherwise pick an item unseen.
    if (grid_)
        grid_->setUserInteractionEnabled(false);
}

void ImagePickerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (grid_)
        grid_->setUserInteractionEnabled(true);
}

int ImagePickerController::numberOfItems(ui::CollectionView&, int) {
    return static_cast<int>(assets_.size());
}

std::shared_ptr<ui::CollectionViewCell>
ImagePickerController::cellForItem(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell =
        collectionView.dequeue<ImagePickerCell>(ImagePickerCell::reuseIdentifier, indexPath);
    // A failed dequeue or an item outside the assets gets the cell back unfilled.
    if (!cell || indexPath.item < 0 || indexPath.item >= static_cast<int>(assets_.size()))
        return cell;
    const services::PhotoAsset& asset = assets_[indexPath.item];
    cell->setShowsVideoMark(asset.mediaType == services::AssetMediaType::Video);
    // A miss starts a load; a hit may still be the empty placeholder that loadPreview stored,
    // which leaves the thumbnail empty.
    auto known = thumbnails_.find(asset.localIdentifier);
    if (known == thumbnails_.end()) {
        loadPreview(asset, sizeForItem(collectionView, collectionView.layout(), indexPath));
        return cell;
    }
    cell->setThumbnail(known->second);
    auto length = durations_.find(asset.localIdentifier);
    cell->setDuration(length != durations_.end() ? length->second : std::nullopt);
    return cell;
}

void ImagePickerController::didSelectItem(ui::CollectionView& collectionView,
                                          ui::IndexPath indexPath) {
    collectionView.deselectItem(indexPath);
    pickItem(static_cast<std::size_t>(indexPath.item));
}

gfx::Size ImagePickerController::sizeForItem(ui::CollectionView& collectionView, ui::FlowLayout&,
                                             ui::IndexPath) {
    double width = collectionView.bounds().size.width;
    // For a 375-point grid: (375 − 3×2) / 4 = 92.25, floored to 92; the minimum of 1 keeps very
    // narrow grids from getting empty items.
    double side = std::floor((width - spacing * (columns - 1)) / columns);
    side = std::max(side, 1.0);
    return {side, side};
}

void ImagePickerController::loadPreview(const services::PhotoAsset& asset, gfx::Size size) {
    // The placeholder marks the load as started, so cellForItem does not start another load for
    // the same asset.
    thumbnails_[asset.localIdentifier] = std::nullopt;
    double scale = ui::Screen::main().scale();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated)
        .async([weak, asset, size, scale] {
            auto thumbnail = makeThumbnail(asset, size, scale);
            auto duration = videoDuration(asset);
            // When both fail nothing is posted back, and the placeholder stays, so that asset is
            // not loaded again.
            if (!thumbnail && !duration)
                return;
            // The results go back to the main queue; the weak pointer skips a picker that is
            // already gone.
            foundation::DispatchQueue::main().async(
                [weak, id = asset.localIdentifier, thumbnail, duration] {
                    auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
                    if (self)
                        self->showPreview(id, thumbnail, duration);
                });
        });
}

void ImagePickerController::showPreview(const std::string& id,
                                        const std::optional<gfx::Image>& thumbnail,
                                        std::optional<double> duration) {
    // A failed thumbnail leaves the cache as it is, while the length is stored even when it is
    // none.
    if (thumbnail)
        thumbnails_[id] = thumbnail;
    durations_[id] = duration;
    if (!grid_)
        return;
    // Every item with this identifier is updated; items with no cell returned by the grid are
    // skipped and take the cached values when their cells are next asked for.
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        if (assets_[i].localIdentifier != id)
            continue;
        auto* cell = dynamic_cast<ImagePickerCell*>(
            grid_->cellForItem(ui::IndexPath::forItem(static_cast<int>(i))));
        if (!cell)
            continue;
        if (thumbnail)
            cell->setThumbnail(thumbnail);
        cell->setDuration(duration);
    }
}

} // namespace lumora::kits
