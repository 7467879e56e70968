#pragma once

#include "common/HomeRouteTarget.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Url.h"
#include "gfx/Image.h"
#include "kits/ImagePickerControllerDelegate.h"
#include "kits/VideoEditorControllerDelegate.h"
#include "services/PhotoLibrary.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::media {
class Asset;
class Player;
} // namespace lumora::media
namespace lumora::player {
class PlayerView;
}
namespace lumora::ui {
class Button;
class GestureRecognizer;
class LongPressGestureRecognizer;
class View;
} // namespace lumora::ui

namespace lumora {

class GridCell;

// Gathers several videos as a grid of thumbnails beside a looping preview:
// more are added from the photo library, a long press drags one onto
// another's place, Done merges them in grid order and opens the result.
class ArrangeVideoController : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout,
                               public kits::ImagePickerControllerDelegate,
                               public kits::VideoEditorControllerDelegate,
                               public HomeRouteTarget {
public:
    static constexpr const char* storyboardIdentifier = "ArrangeVideoController";
    static void registerScene();

    ArrangeVideoController();
    ~ArrangeVideoController() override;

    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGesture;
    // One thumbnail per clip (a placeholder when none could be made), so
    // grid item i is always urlArray[i].
    std::vector<gfx::Image> imgArray;
    std::vector<std::string> durationArray;
    bool longPressedEnabled = false;
    int selectedVideoTag = 0;
    std::shared_ptr<player::PlayerView> vcPlayer;
    std::shared_ptr<media::Player> player;
    std::optional<foundation::Url> newVideoUrl;
    // Outlets, owned by the root view.
    ui::View* containerView = nullptr;
    ui::View* playerView = nullptr;
    // Input: the first clip.
    std::optional<foundation::Url> selectedURL;
    std::vector<foundation::Url> urlArray;
    std::vector<std::shared_ptr<media::Asset>> assetArr;
    ui::CollectionView* gridCollectionview = nullptr;

    virtual void mergeClips();
    virtual void checkPhotoLibraryAccess();
    virtual void configureCell(GridCell& cell, int item);
    virtual void handleLongGesture(ui::GestureRecognizer& gesture);
    virtual void trimTapped(ui::Button* sender);
    virtual void openTrimEditor(const foundation::Url& url);

    void receiveHomeInputs(const HomeRouteInputs& inputs) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void backBtn(ui::Button* sender);
    void addNewBtn(ui::Button* sender);
    void doneBtn(ui::Button* sender);

    // Adding clips.
    void presentPickerIfAuthorized(services::AuthorizationStatus status);
    void presentVideoPicker();
    void openAppSettings();
    void imagePickerControllerDidCancel(kits::ImagePickerController& picker) override;
    void imagePickerControllerDidFinishPicking(kits::ImagePickerController& picker,
                                               const kits::ImagePickerInfo& info) override;
    void appendVideo(const foundation::Url& url);

    // The grid.
    int numberOfItems(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collectionView,
                                                        ui::IndexPath indexPath) override;
    gfx::Size sizeForItem(ui::CollectionView&, ui::FlowLayout&, ui::IndexPath) override;
    double minimumLineSpacing(ui::CollectionView&, ui::FlowLayout&, int) override;
    double minimumInteritemSpacing(ui::CollectionView&, ui::FlowLayout&, int) override;
    ui::EdgeInsets insetForSection(ui::CollectionView&, ui::FlowLayout&, int) override;
    bool canMoveItem(ui::CollectionView&, ui::IndexPath) override;
    void moveItem(ui::CollectionView&, ui::IndexPath from, ui::IndexPath to) override;
    void didSelectItem(ui::CollectionView&, ui::IndexPath indexPath) override;

    // Trimming.
    void videoEditorControllerDidSave(kits::VideoEditorController& editor,
                                      const std::string& path) override;
    void videoEditorControllerDidFail(kits::VideoEditorController& editor,
                                      const foundation::Error& error) override;
    void videoEditorControllerDidCancel(kits::VideoEditorController& editor) override;
    void replaceTrimmedClip(const std::string& path);

    // The merge's completion, on the main queue.
    void mergeFinished(std::optional<foundation::Url> url, std::optional<foundation::Error> error);

    // The picture at 1/60 s, upright, or none.
    static std::optional<gfx::Image> thumbnail(const foundation::Url& url);
    void setupPlayer(const foundation::Url& url);

protected:
    std::shared_ptr<ArrangeVideoController> sharedScreen();

private:
    void addClip(const foundation::Url& url);
    void loopPreview();
    void stopLooping();
    void restartPreview();
    void showResult();
    void reportLeftOutClips(const std::vector<std::string>& names);

    foundation::ObserverToken endOfPlayObserver_;
    // Clips the last merge could not read, told once the merge ends.
    std::vector<std::string> leftOutClips_;
    // The engine writes one fixed file: a second merge must not start
    // while one runs.
    bool merging_ = false;
};

} // namespace lumora
