/*
 * Runs a video trimmer screen with Cancel and Save buttons, a player view, a strip of pictures
 * sampled from the clip, a bordered selection box, two draggable handles and a Play button.
 * viewDidLoad reads the clip's frame times into frames_, and the rest of the code works on the
 * indices first_ and last_ into that list. selectRange and the handle drags set those indices,
 * placeHandles turns them into positions on the strip, and playSelection and save turn them back
 * into times. Button, gesture and timer callbacks hold the controller weakly, so they do nothing
 * once it is gone.
 */
#include "kits/VideoEditorController.h"

#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Uuid.h"
#include "kits/ProgressHud.h"
#include "kits/VideoEditorControllerDelegate.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/ImageGenerator.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "player/PlayerView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "vision/VideoTrimExport.h"

#include <algorithm>
#include <cmath>

namespace lumora::kits {

namespace {

constexpr int stripPictures = 8;
constexpr double stripHeight = 56;
constexpr double handleWidth = 14;
constexpr double margin = 24;
const gfx::Color handleColor = gfx::Color::rgb(255, 204, 0);

// A plain button with a white title, used for Cancel, Save and Play; callers add colours and
// actions.
std::shared_ptr<ui::Button> textButton(const gfx::Rect& frame, const char* title,
                                       const char* identifier) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(std::string(title), ui::ControlStateNormal);
    button->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
    button->setAccessibilityIdentifier(identifier);
    return button;
}

} // namespace

// Returns true as soon as any video track of the file is decodable; a file with no video tracks
// gives false.
bool VideoEditorController::canEditVideoAtPath(const std::string& path) {
    auto asset = media::Asset::make(foundation::Url::fileUrl(path));
    auto tracks = asset->tracks(media::MediaType::Video);
    return std::any_of(tracks.begin(), tracks.end(),
                       [](const auto& track) { return track->isDecodable(); });
}

VideoEditorController::VideoEditorController()
    : playerView_(std::make_shared<player::PlayerView>()) {}

VideoEditorController::~VideoEditorController() = default;

// shared_from_this needs the controller to be owned by a shared_ptr; the cast gives callbacks a
// pointer of this type to hold weakly.
std::shared_ptr<VideoEditorController> VideoEditorController::sharedEditor() {
    return std::static_pointer_cast<VideoEditorController>(shared_from_this());
}

// Medium, IFrame960x540 and any value not listed fall through to 960x540.
VideoEditorController::Box VideoEditorController::outputBox(VideoEditorQuality quality) {
    switch (quality) {
    case VideoEditorQuality::Vga640x480:
        return {640, 480};
    case VideoEditorQuality::IFrame1280x720:
        return {1280, 720};
    case VideoEditorQuality::High:
        return {1920, 1080};
    case VideoEditorQuality::Low:
        return {320, 240};
    case VideoEditorQuality::Medium:
    case VideoEditorQuality::IFrame960x540:
        break;
    }
    return {960, 540};
}

void VideoEditorController::loadView() {
    gfx::Rect area = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(area);
    root->setBackgroundColor(gfx::Color::rgb(12, 12, 14));
    // If no shared_ptr owns the controller, this weak pointer is empty and every button and handle
    // callback below does nothing.
    std::weak_ptr<VideoEditorController> weak =
        std::static_pointer_cast<VideoEditorController>(weak_from_this().lock());
    // Wraps a member function in a control action that calls it only while the controller is
    // alive, so buttons never keep it alive.
    auto act = [weak](void (VideoEditorController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };

    // Screens at least 812 points tall get a lower top row. At a height of 844: top is 50, the
    // stage starts at 106, the strip at 844 - 56 - 120 = 668, and the player is 668 - 106 - 24 =
    // 538 tall.
    double top = area.size.height >= 812 ? 50 : 26;
    auto cancelButton = textButton({margin / 2, top, 90, 44}, "Cancel", cancelIdentifier);
    cancelButton->addTarget(ui::ControlEvent::TouchUpInside, act(&VideoEditorController::cancel));
    root->addSubview(cancelButton);
    auto saveButton =
        textButton({area.size.width - margin / 2 - 90, top, 90, 44}, "Save", saveIdentifier);
    saveButton->setTitleColor(handleColor, ui::ControlStateNormal);
    saveButton->addTarget(ui::ControlEvent::TouchUpInside, act(&VideoEditorController::save));
    root->addSubview(saveButton);

    double stageTop = top + 56;
    double stripTop = area.size.height - stripHeight - 120;
    playerView_->setFrame({0, stageTop, area.size.width, stripTop - stageTop - 24});
    playerView_->setShowsPlaybackControls(false);
    root->addSubview(playerView_);

    auto strip = std::make_shared<ui::View>(
        gfx::Rect{margin, stripTop, area.size.width - 2 * margin, stripHeight});
    strip->setClipsToBounds(true);
    strip->setAccessibilityIdentifier("trimmer.strip");
    root->addSubview(strip);
    strip_ = strip.get();

    // The selection box starts with zero width over the strip and ignores touches.
    auto selection = std::make_shared<ui::View>(gfx::Rect{margin, stripTop, 0, stripHeight});
    selection->setBorderWidth(3);
    selection->setBorderColor(handleColor);
    selection->setUserInteractionEnabled(false);
    root->addSubview(selection);
    selection_ = selection.get();

    // Each handle is 30 points wide, a 14-point grip with 8 clear points on each side, and reaches
    // 4 points above and below the strip; the clear sides widen the touch area.
    for (bool isStart : {true, false}) {
        auto handle = std::make_shared<ui::View>(
            gfx::Rect{0, stripTop - 4, handleWidth + 16, stripHeight + 8});
        auto grip = std::make_shared<ui::View>(gfx::Rect{8, 0, handleWidth, stripHeight + 8});
        grip->setBackgroundColor(handleColor);
        grip->setCornerRadius(4);
        grip->setUserInteractionEnabled(false);
        handle->addSubview(grip);
        handle->setAccessibilityIdentifier(isStart ? startHandleIdentifier : endHandleIdentifier);
        auto pan = std::make_shared<ui::PanGestureRecognizer>();
        // The flag tells the shared drag code which end this handle moves.
        pan->addTarget([weak, isStart](ui::GestureRecognizer& gesture) {
            if (auto self = weak.lock())
                self->dragHandle(gesture, isStart);
        });
        handle->addGestureRecognizer(pan);
        root->addSubview(handle);
        (isStart ? startHandle_ : endHandle_) = handle.get();
    }

    auto playButton =
        textButton({(area.size.width - 120) / 2, stripTop + stripHeight + 28, 120, 44}, "Play",
                   playIdentifier);
    playButton->setBackgroundColor(gfx::Color::rgb(44, 44, 50));
    playButton->setCornerRadius(22);
    playButton->addTarget(ui::ControlEvent::TouchUpInside,
                          act(&VideoEditorController::playSelection));
    root->addSubview(playButton);
    setView(root);
}

void VideoEditorController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto url = foundation::Url::fileUrl(videoPath);
    // If no frame times are found, the strip, the selection, play and save all stay inert.
    frames_ = vision::videoFrameTimes(url);
    player_ = media::Player::make(url);
    playerView_->setPlayer(player_);
    buildStrip();
    // An end of +infinity selects from the first frame as far as videoMaximumDuration allows.
    selectRange(media::Time::zero(), media::Time::positiveInfinity());
}

void VideoEditorController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (player_)
        player_->pause();
}

void VideoEditorController::buildStrip() {
    if (frames_.empty())
        return;
    auto generator =
        media::ImageGenerator::make(media::Asset::make(foundation::Url::fileUrl(videoPath)));
    generator->setAppliesPreferredTrackTransform(true);
    double width = strip_->bounds().size.width / stripPictures;
    for (int i = 0; i < stripPictures; ++i) {
        // Picture i shows frame floor(i * n / 8): with 240 frames picture 3 is frame 90, and with
        // 3 frames the pictures show frames 0, 0, 0, 1, 1, 1, 2, 2.
        auto frame =
            static_cast<std::size_t>(i * static_cast<double>(frames_.size()) / stripPictures);
        auto picture = generator->copyImage(frames_[frame]);
        auto view = std::make_shared<ui::ImageView>(gfx::Rect{i * width, 0, width, stripHeight});
        view->setContentMode(ui::ContentMode::AspectFill);
        view->setClipsToBounds(true);
        // A frame that yields no image leaves its slot empty.
        if (picture)
            view->setImage(picture.value());
        strip_->addSubview(view);
    }
}

media::Time VideoEditorController::selectionStart() const {
    return frames_.empty() ? media::Time::zero() : frames_[first_];
}

media::Time VideoEditorController::selectionEnd() const {
    return frames_.empty() ? media::Time::zero() : frameEnd(last_);
}

// The time just after a frame. This is the next frame's time; for the final frame it is that
// frame's time plus the gap before it, or plus 1/30 s when there is only one frame. Frames at 0,
// 1/30 and 2/30 give frameEnd(2) = 3/30.
media::Time VideoEditorController::frameEnd(std::size_t lastFrame) const {
    if (lastFrame + 1 < frames_.size())
        return frames_[lastFrame + 1];
    if (frames_.size() < 2)
        return frames_[lastFrame] + media::Time::make(1, 30);
    return frames_[lastFrame] + (frames_[lastFrame] - frames_[lastFrame - 1]);
}

// The last frame that keeps a selection starting at `first` within the
// maximum duration.
std::size_t VideoEditorController::maximumFrames(std::size_t first) const {
    auto limit = frames_[first] + media::Time::makeWithSeconds(videoMaximumDuration, 600);
    std::size_t last = first;
    // A frame is added only if its whole span ends by the limit. The result is never below first,
    // even when that frame alone runs past the maximum. At 30 frames per second with a 1 s maximum
    // from frame 0, frame 29 ends at exactly 1 s and frame 30 does not fit, so 30 frames are kept.
    while (last + 1 < frames_.size() && frameEnd(last + 1) <= limit)
        ++last;
    return last;
}

void VideoEditorController::selectRange(media::Time start, media::Time end) {
    if (frames_.empty())
        return;
    auto firstAfter = std::lower_bound(frames_.begin(), frames_.end(), start);
    // first_ is the first frame starting at or after start, pulled back to the final frame if
    // start lies past them all.
    first_ = std::min<std::size_t>(firstAfter - frames_.begin(), frames_.size() - 1);
    auto endAt = std::lower_bound(frames_.begin(), frames_.end(), end);
    // last is the last frame that starts before end. With frames every 0.1 s, start 0.15 and end
    // 0.35 select frames 2 and 3, which is 0.2 s to 0.4 s.
    std::size_t last = endAt == frames_.begin() ? 0 : (endAt - frames_.begin()) - 1;
    // maximumFrames(first_) is never below first_, so the clamp range is valid.
    last_ = std::clamp(last, first_, maximumFrames(first_));
    placeHandles();
}

// Gives x in the root view's coordinates, where the handles also live. Frame n gives the strip's
// right edge, so the selection ends at xOfFrame(last_ + 1).
double VideoEditorController::xOfFrame(std::size_t frame) const {
    gfx::Rect area = strip_->frame();
    return area.origin.x + area.size.width * static_cast<double>(frame) / frames_.size();
}

// The inverse of xOfFrame, rounded to the nearest frame boundary; it can fall below 0 or above the
// frame count, and callers clamp it.
int VideoEditorController::frameAt(double x) const {
    gfx::Rect area = strip_->frame();
    double share = (x - area.origin.x) / area.size.width;
    return static_cast<int>(std::lround(share * static_cast<double>(frames_.size())));
}

void VideoEditorController::placeHandles() {
    double startX = xOfFrame(first_);
    double endX = xOfFrame(last_ + 1);
    gfx::Rect startFrame = startHandle_->frame();
    // With handles 30 wide, the start handle's origin is startX - 22, so its grip spans startX -
    // 14 to startX. The end handle's origin is endX - 8, so its grip spans endX to endX + 14. Both
    // grips sit just outside the selection box.
    startHandle_->setFrame({startX - startFrame.size.width + 8, startFrame.origin.y,
                            startFrame.size.width, startFrame.size.height});
    gfx::Rect endFrame = endHandle_->frame();
    endHandle_->setFrame({endX - 8, endFrame.origin.y, endFrame.size.width, endFrame.size.height});
    gfx::Rect strip = strip_->frame();
    selection_->setFrame({startX, strip.origin.y, endX - startX, strip.size.height});
}

void VideoEditorController::dragHandle(ui::GestureRecognizer& gesture, bool isStart) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&gesture);
    if (!pan || frames_.empty())
        return;
    double dx = pan->translation(view()).x;
    // Resetting the translation makes each callback's dx the movement since the previous one,
    // added to the handle's current boundary.
    pan->setTranslation({0, 0}, view());
    auto count = static_cast<int>(frames_.size());
    if (isStart) {
        // The start may move up to the last frame; moving it may pull the end in to keep the
        // maximum duration.
        int frame = std::clamp(frameAt(xOfFrame(first_) + dx), 0, static_cast<int>(last_));
        first_ = static_cast<std::size_t>(frame);
        last_ = std::min(last_, maximumFrames(first_));
    } else {
        int frame =
            std::clamp(frameAt(xOfFrame(last_ + 1) + dx) - 1, static_cast<int>(first_), count - 1);
        last_ = std::min(static_cast<std::size_t>(frame), maximumFrames(first_));
    }
    placeHandles();
    if (player_)
        player_->seek(isStart ? frames_[first_] : frames_[last_]);
}

void VideoEditorController::playSelection() {
    if (!player_ || frames_.empty())
        return;
    // Each play bumps the generation. A pending pause from an earlier play then sees a newer
    // number and does nothing, so it cannot cut the new play short.
    std::uint64_t generation = ++playGeneration_;
    player_->seek(selectionStart());
    player_->play();
    std::weak_ptr<VideoEditorController> weak = sharedEditor();
    double length = (selectionEnd() - selectionStart()).seconds();
    // The pause is timed by the selection's length in seconds, counted from when play was asked
    // for.
    foundation::DispatchQueue::main().asyncAfter(length, [weak, generation] {
        auto self = weak.lock();
        if (self && self->playGeneration_ == generation && self->player_)
            self->player_->pause();
    });
}

void VideoEditorController::cancel() {
    if (player_)
        player_->pause();
    // The delegate is held weakly; if it is gone, cancel only pauses.
    if (auto told = delegate.lock())
        told->videoEditorControllerDidCancel(*this);
}

void VideoEditorController::save() {
    // saving_ blocks a second export until the first one reports back.
    if (saving_ || frames_.empty())
        return;
    saving_ = true;
    if (player_)
        player_->pause();
    Box box = outputBox(videoQuality);
    vision::VideoTrimRequest request;
    request.source = foundation::Url::fileUrl(videoPath);
    // The strip's times are the file's; the export counts from the first picture.
    request.start = selectionStart() - frames_.front();
    request.end = selectionEnd() - frames_.front();
    request.maximumSeconds = videoMaximumDuration;
    request.boxWidth = box.width;
    request.boxHeight = box.height;
    // Each save gets a new random file name in the temporary directory.
    request.output =
        foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
            "trim-" + foundation::Uuid::make().string() + ".mp4");
    ProgressHud::show("Saving..");
    std::weak_ptr<VideoEditorController> weak = sharedEditor();
    // The request is copied into the background task; only the weak pointer refers back to the
    // controller.
    foundation::DispatchQueue::global().async([weak, request] {
        auto result = vision::exportTrimmedVideo(request);
        foundation::DispatchQueue::main().async([weak, result] {
            // The HUD is dismissed even if the controller is gone. saving_ is cleared before the
            // delegate check, so a save made with no delegate can be tried again.
            ProgressHud::dismiss();
            auto self = weak.lock();
            if (!self)
                return;
            self->saving_ = false;
            auto told = self->delegate.lock();
            if (!told)
                return;
            // Success hands over the path of the written file; failure passes on the export's
            // error.
            if (result)
                told->videoEditorControllerDidSave(*self, result.value().path());
            else
                told->videoEditorControllerDidFail(*self, result.error());
        });
    });
}

} // namespace lumora::kits
