#pragma once

#include "ui/ViewController.h"

#include <memory>

namespace lumora::media {
class Player;
}
namespace lumora::ui {
class Button;
}

namespace lumora::player {

class PlayerView;

// A presentable screen that plays one player over the whole window, with
// the player's controls and its own Close button, which pauses the player
// and dismisses the screen.
class PlayerViewController : public ui::ViewController {
public:
    static constexpr const char* closeIdentifier = "player.close";

    PlayerViewController();
    ~PlayerViewController() override;

    void setPlayer(std::shared_ptr<media::Player> player);
    const std::shared_ptr<media::Player>& player() const { return player_; }
    PlayerView* playerView() const { return playerView_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }

    void close();

    void loadView() override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<media::Player> player_;
    std::shared_ptr<PlayerView> playerView_;
    std::shared_ptr<ui::Button> closeButton_;
};

} // namespace lumora::player
