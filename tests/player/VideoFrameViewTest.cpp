/*
 * Tests VideoFrameView inside a UiTest fixture. One test hands a frame over from a second thread
 * and expects the window to be marked for redraw. Another sets a frame after the window is gone
 * and expects the view to keep it. A third checks that a view without a frame has no video rect
 * and a black background. videoRect is the frame fitted inside the view with its aspect kept and
 * centred, and it follows changes to the view's own size. The last test renders pictures of
 * several shapes, some with padded rows, and samples pixels just inside and just outside each
 * expected edge.
 */
#include "player/VideoFrameView.h"

#include "gfx/GraphicsContext.h"
#include "testing/UiTest.h"
#include "ui/Window.h"

#include <memory>
#include <thread>
#include <vector>

using lumora::testing::UiTest;

namespace ui = lumora::ui;
namespace player = lumora::player;
using lumora::gfx::Rect;

class VideoFrames : public UiTest {};

TEST_F(VideoFrames, FramesFromAnotherThreadMarkTheWindow) {
    auto window = std::make_shared<ui::Window>();
    auto view = std::make_shared<player::VideoFrameView>(Rect{0, 0, 200, 200});
    window->addSubview(view);
    // Consumes the redraw request left by addSubview, so the later check can only pass because of
    // the frame set below.
    window->takeNeedsRedraw();
    // A 160 by 90 picture with four bytes per pixel, every byte 200.
    std::vector<std::uint8_t> px(160 * 90 * 4, 200);
    auto frame = lumora::gfx::Image::fromPixels(160, 90, px);
    // The frame is set from another thread, as a decoder would do it; join() finishes that call
    // before anything is checked.
    std::thread decoder([&] { view->setFrame(frame); });
    decoder.join();
    EXPECT_TRUE(window->takeNeedsRedraw());
    ASSERT_TRUE(view->videoRect().has_value());
    // The scale is min(200/160, 200/90) = 1.25, which gives 200 by 112.5. The picture is centred
    // vertically at (200 - 112.5) / 2 = 43.75.
    EXPECT_EQ(*view->videoRect(), (Rect{0, 43.75, 200, 112.5}));
    // The qualified call reaches the base View's setFrame taking a Rect, so it resizes the view
    // instead of giving it a picture.
    view->View::setFrame(Rect{0, 0, 90, 160});
    // The scale is min(90/160, 160/90) = 0.5625, which gives 90 by 50.625. It sits at y = (160 -
    // 50.625) / 2 = 54.6875.
    EXPECT_EQ(*view->videoRect(), (Rect{0, 54.6875, 90, 50.625}));
}

TEST_F(VideoFrames, FramesAfterTheWindowHasGoneAreKeptQuietly) {
    auto view = std::make_shared<player::VideoFrameView>(Rect{0, 0, 20, 20});
    {
        auto window = std::make_shared<ui::Window>();
        window->addSubview(view);
    }
    // Nothing is left to mark for redraw, and the frame must still be stored without failing.
    view->setFrame(lumora::gfx::Image::fromPixels(2, 2, std::vector<std::uint8_t>(16, 9)));
    EXPECT_TRUE(view->currentFrame().has_value());
}

TEST_F(VideoFrames, WithoutAFrameOnlyTheBackgroundShows) {
    player::VideoFrameView view(Rect{0, 0, 10, 10});
    EXPECT_FALSE(view.videoRect().has_value());
    EXPECT_EQ(view.backgroundColor(), lumora::gfx::Color::black());
}

namespace {

// A white picture of `width` by `height` whose rows are `padding` pixels
// longer than the picture; the padding is red, so a stride mistake shows.
lumora::gfx::Image whitePictureWithRedPadding(int width, int height, int padding) {
    // The stride is in bytes. For example, 160 pixels wide with 32 of padding gives 768 bytes per
    // row.
    int stride = (width + padding) * 4;
    std::vector<std::uint8_t> argb(std::size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width + padding; ++x) {
            std::uint8_t* pixel = &argb[std::size_t(y) * stride + std::size_t(x) * 4];
            bool picture = x < width;
            // Bytes are stored in B, G, R, A order. Picture pixels are all 255 (opaque white);
            // padding pixels have only R and A set (opaque red).
            pixel[0] = picture ? 255 : 0; // B
            pixel[1] = picture ? 255 : 0; // G
            pixel[2] = 255;               // R
            pixel[3] = 255;
        }
    }
    // The stride is passed apart from the width, so the image can skip each row's padding.
    return lumora::gfx::Image::fromNativePixels(width, height, stride, std::move(argb));
}

// The loose thresholds let smoothed edge pixels count. A red pixel passes neither isWhite nor
// isBlack.
bool isWhite(lumora::gfx::Rgba8 p) {
    return p.r > 200 && p.g > 200 && p.b > 200;
}
bool isBlack(lumora::gfx::Rgba8 p) {
    return p.r < 55 && p.g < 55 && p.b < 55;
}

} // namespace

TEST_F(VideoFrames, PicturesOfAnyShapeAreDrawnCenteredWithEveryEdgeInTheView) {
    struct Case {
        const char* name;
        int width, height, padding;
        Rect view;
        Rect expected; // where the picture must land
    };
    // Worked fits: 160x120 in 320x180 scales by 1.5 to 240x180 at x=40. In 180x320 it scales by
    // 1.125 to 180x135 at y=92.5. 160x90 in 320x240 scales by 2 to 320x180 at y=30.
    const Case cases[] = {
        {"4:3 in 16:9", 160, 120, 0, Rect{0, 0, 320, 180}, Rect{40, 0, 240, 180}},
        {"4:3 padded rows in 16:9", 160, 120, 32, Rect{0, 0, 320, 180}, Rect{40, 0, 240, 180}},
        {"4:3 in portrait", 160, 120, 0, Rect{0, 0, 180, 320}, Rect{0, 92.5, 180, 135}},
        {"16:9 padded rows in 4:3", 160, 90, 16, Rect{0, 0, 320, 240}, Rect{0, 30, 320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::VideoFrameView view(c.view);
        view.setFrame(whitePictureWithRedPadding(c.width, c.height, c.padding));
        // ASSERT stops this case if the rect is wrong, before pixels are sampled against it.
        ASSERT_EQ(*view.videoRect(), c.expected);
        // An opaque context at scale 1 gives one pixel per point, so screenshot coordinates equal
        // view coordinates.
        auto context = lumora::gfx::GraphicsContext::imageContext(c.view.size, /*opaque=*/true, 1);
        ASSERT_TRUE(context.has_value());
        view.draw(*context, view.bounds());
        auto shot = context->makeImage();
        const Rect& r = c.expected;
        // These are the first and last pixel columns and rows inside the expected rect. For the
        // first case that is left 40, right 279, top 0, bottom 179.
        int left = int(r.x()), right = int(r.x() + r.width()) - 1;
        int top = int(r.y()), bottom = int(r.y() + r.height()) - 1;
        int midX = int(r.x() + r.width() / 2), midY = int(r.y() + r.height() / 2);
        // Every edge of the picture lands in place, in the picture's colour.
        EXPECT_TRUE(isWhite(shot.pixel(left + 1, midY)));
        EXPECT_TRUE(isWhite(shot.pixel(right - 1, midY)));
        EXPECT_TRUE(isWhite(shot.pixel(midX, top + 1)));
        EXPECT_TRUE(isWhite(shot.pixel(midX, bottom - 1)));
        // and nothing is drawn outside it.
        auto outside = [&](int x, int y) {
            // A point off the shot counts as outside, because a picture touching the view's edge
            // (top 0 gives top - 2 = -2) leaves nothing there to sample. Any point on the shot
            // must be background black.
            return x < 0 || y < 0 || x >= int(c.view.width()) || y >= int(c.view.height()) ||
                   isBlack(shot.pixel(x, y));
        };
        EXPECT_TRUE(outside(left - 2, midY));
        EXPECT_TRUE(outside(right + 2, midY));
        EXPECT_TRUE(outside(midX, top - 2));
        EXPECT_TRUE(outside(midX, bottom + 2));
    }
}
