#pragma once

#include "foundation/NotificationCenter.h"
#include "gfx/Image.h"
#include "ui/View.h"

#include <memory>

namespace lumora::media {
class Player;
}

namespace lumora::ui {
class Button;
class Slider;
} // namespace lumora::ui

namespace lumora::player {

class VideoFrameView;

// Shows a player's pictures aspect-fitted in its bounds, with a play/pause
// button and a scrubber along the bottom while the controls are shown. The
// button's title follows the player's rate, whoever changes it.
class PlayerView : public ui::View {
public:
    PlayerView();
    explicit PlayerView(const gfx::Rect& frame);
    ~PlayerView() override;

    // Routes the player's video output here; the player's frames arrive on
    // the main queue. Null detaches.
    void setPlayer(std::shared_ptr<media::Player> player);
    const std::shared_ptr<media::Player>& player() const { return player_; }

    bool showsPlaybackControls() const { return showsControls_; }
    void setShowsPlaybackControls(bool shows);

    VideoFrameView* frameView() const { return frameView_.get(); }
    ui::Button* playPauseButton() const { return playPause_.get(); }
    ui::Slider* scrubber() const { return scrubber_.get(); }

    // The play/pause button's action. Playing an item that stands at its
    // end starts it again from the beginning.
    void togglePlayback();

    void layoutSubviews() override;

private:
    void build();
    void showFrame(const gfx::Image& frame, double seconds);
    void refreshControls();
    void stopObservingRate();

    std::shared_ptr<media::Player> player_;
    foundation::ObserverToken rateObserver_;
    std::shared_ptr<VideoFrameView> frameView_;
    std::shared_ptr<ui::Button> playPause_;
    std::shared_ptr<ui::Slider> scrubber_;
    bool showsControls_ = true;
};

} // namespace lumora::player
