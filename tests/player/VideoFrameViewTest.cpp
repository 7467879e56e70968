#include <memory>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "player/VideoFrameView.h"

namespace ui = lumora::ui;
namespace player = lumora::player;
using lumora::gfx::Rect;

class VideoFrames : public UiTest {};

TEST_F(VideoFrames, FramesFromAnotherThreadMarkTheWindow) {
    auto window = std::make_shared<ui::Window>();
    auto view = std::make_shared<player::VideoFrameView>(Rect{0, 0, 200, 200});
    window->addSubview(view);
    window->takeNeedsRedraw();
    std::vector<std::uint8_t> px(160 * 90 * 4, 200);
    auto frame = lumora::gfx::Image::fromPixels(160, 90, px);
    std::thread decoder([&] { view->setFrame(frame); });
    decoder.join();
    EXPECT_TRUE(window->takeNeedsRedraw());
    ASSERT_TRUE(view->videoRect().has_value());
    EXPECT_EQ(*view->videoRect(), (Rect{0, 43.75, 200, 112.5}));
    view->View::setFrame(Rect{0, 0, 90, 160});
    EXPECT_EQ(*view->videoRect(), (Rect{0, 54.6875, 90, 50.625}));
}

TEST_F(VideoFrames, FramesAfterTheWindowHasGoneAreKeptQuietly) {
    auto view = std::make_shared<player::VideoFrameView>(Rect{0, 0, 20, 20});
    {
        auto window = std::make_shared<ui::Window>();
        window->addSubview(view);
    }
    view->setFrame(lumora::gfx::Image::fromPixels(2, 2, std::vector<std::uint8_t>(16, 9)));
    EXPECT_TRUE(view->currentFrame().has_value());
}

TEST_F(VideoFrames, WithoutAFrameOnlyTheBackgroundShows) {
    player::VideoFrameView view(Rect{0, 0, 10, 10});
    EXPECT_FALSE(view.videoRect().has_value());
    EXPECT_EQ(view.backgroundColor(), lumora::gfx::Color::black());
}
