#pragma once

#include "media/Time.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora::media {
class Player;
}
namespace lumora::player {
class PlayerView;
}
namespace lumora::ui {
class Button;
class GestureRecognizer;
class View;
} // namespace lumora::ui

namespace lumora::kits {

class VideoEditorControllerDelegate;

// The output size of a trim.
enum class VideoEditorQuality {
    High = 0,
    Medium = 1,
    Low = 2,
    Vga640x480 = 3,
    IFrame1280x720 = 4,
    IFrame960x540 = 5
};

// The video trimmer: the clip with a strip of its pictures and two handles
// for the first and the last frame kept, play of the selection, Save and
// Cancel. Save re-encodes the selection into a temporary file and hands
// its path to the delegate.
class VideoEditorController : public ui::ViewController {
public:
    static constexpr const char* startHandleIdentifier = "trimmer.start";
    static constexpr const char* endHandleIdentifier = "trimmer.end";
    static constexpr const char* saveIdentifier = "trimmer.save";
    static constexpr const char* cancelIdentifier = "trimmer.cancel";
    static constexpr const char* playIdentifier = "trimmer.play";

    // False for a file without a readable video track.
    static bool canEditVideoAtPath(const std::string& path);

    VideoEditorController();
    ~VideoEditorController() override;

    std::string videoPath;
    double videoMaximumDuration = 600;
    VideoEditorQuality videoQuality = VideoEditorQuality::Medium;
    std::weak_ptr<VideoEditorControllerDelegate> delegate;

    // The selection, at the source's frames: its first frame's time and the
    // time just after its last frame.
    media::Time selectionStart() const;
    media::Time selectionEnd() const;
    // Snaps both ends to frames and keeps the selection within the maximum.
    void selectRange(media::Time start, media::Time end);

    void save();
    void cancel();
    void playSelection();

    ui::View* startHandle() const { return startHandle_; }
    ui::View* endHandle() const { return endHandle_; }
    const std::shared_ptr<media::Player>& player() const { return player_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    struct Box {
        int width;
        int height;
    };
    static Box outputBox(VideoEditorQuality quality);
    void buildStrip();
    void placeHandles();
    void dragHandle(ui::GestureRecognizer& gesture, bool isStart);
    int frameAt(double x) const;
    double xOfFrame(std::size_t frame) const;
    media::Time frameEnd(std::size_t lastFrame) const;
    std::size_t maximumFrames(std::size_t first) const;
    std::shared_ptr<VideoEditorController> sharedEditor();

    std::vector<media::Time> frames_;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
    std::shared_ptr<media::Player> player_;
    std::shared_ptr<player::PlayerView> playerView_;
    ui::View* strip_ = nullptr;
    ui::View* selection_ = nullptr;
    ui::View* startHandle_ = nullptr;
    ui::View* endHandle_ = nullptr;
    std::uint64_t playGeneration_ = 0;
    bool saving_ = false;
};

} // namespace lumora::kits
