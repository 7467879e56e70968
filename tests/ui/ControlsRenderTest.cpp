/*
 * Renders image views, a slider, a button and a label at scale 2 and checks sample pixels. This
 * pins down where each control paints rather than the exact artwork. solid builds test pictures,
 * at reads the pixel under a point, and darkPixels counts near-black pixels in a rect of points as
 * evidence that text was drawn.
 */
#include "UiTestSupport.h"
#include "gfx/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/Slider.h"

#include <memory>
#include <vector>

using namespace lumora;

namespace {

gfx::Image solid(int w, int h, gfx::Rgba8 color) {
    // Row-major RGBA: four bytes per pixel, w*h pixels in all.
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i)
        px.insert(px.end(), {color.r, color.g, color.b, color.a});
    return gfx::Image::fromPixels(w, h, px);
}

gfx::Rgba8 at(const gfx::Image& image, double x, double y) {
    // Rendering is at scale 2, so point (50, 5) is read from pixel (100, 10).
    return image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

// Counts dark pixels in a rect of points, as a loose sign that text was drawn.
int darkPixels(const gfx::Image& image, gfx::Rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
        for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
            auto p = image.pixel(x, y);
            // A pixel counts only if it is opaque and dark in all three channels; anti-aliased
            // edges lighter than 80 are not counted.
            if (p.a > 200 && p.r < 80 && p.g < 80 && p.b < 80)
                ++n;
        }
    return n;
}

} // namespace

class ControlsRendering : public UiTest {};

TEST_F(ControlsRendering, ImageViewPlacesItsPictureByContentMode) {
    auto red = solid(20, 10, {255, 0, 0, 255});
    struct Case {
        ui::ContentMode mode;
        // painted is a point expected to be red and empty a point expected to be transparent; an x
        // of -1 means the mode leaves no empty point to check.
        gfx::Point painted, empty;
    };
    // The picture is 20x10 in a 100x100 view. AspectFit scales it by 5 to 100x50 at y 25..75, so y
    // 10 is empty. Center keeps it 20x10 at x 40..60, so x 30 is empty. AspectFill scales it by 10
    // to 200x100.
    const Case cases[] = {
        {ui::ContentMode::ScaleToFill, {50, 5}, {-1, -1}},
        {ui::ContentMode::AspectFit, {50, 50}, {50, 10}}, // 100x50 band in the middle
        {ui::ContentMode::AspectFill, {2, 50}, {-1, -1}}, // covers everything
        {ui::ContentMode::Center, {50, 50}, {30, 50}},    // 20x10 in the middle
    };
    for (const auto& c : cases) {
        ui::ImageView view(gfx::Rect{0, 0, 100, 100});
        view.setImage(red);
        view.setContentMode(c.mode);
        // Clipping keeps the AspectFill overflow from painting outside the view.
        view.setClipsToBounds(true);
        auto image = ui::renderToImage(view, 2);
        EXPECT_EQ(at(image, c.painted.x, c.painted.y).r, 255) << static_cast<int>(c.mode);
        if (c.empty.x >= 0) {
            EXPECT_EQ(at(image, c.empty.x, c.empty.y).a, 0) << static_cast<int>(c.mode);
        }
    }
}

TEST_F(ControlsRendering, SliderFillsUpToItsThumb) {
    ui::Slider slider(gfx::Rect{0, 0, 228, 40});
    slider.setValue(0.5f);
    auto image = ui::renderToImage(slider, 2);
    gfx::Rgba8 filled = at(image, 40, 20);
    // A value of 0.5 on a 228-wide slider puts the thumb at x 114, so x 40 is on the filled side
    // and x 200 is past the thumb.
    gfx::Rgba8 rest = at(image, 200, 20);
    EXPECT_GT(filled.b, 200);
    EXPECT_LT(filled.r, 50);
    EXPECT_LT(rest.a, 120);               // the faint remaining track
    EXPECT_EQ(at(image, 114, 20).r, 255); // the white thumb in the middle
}

TEST_F(ControlsRendering, ButtonDrawsBackgroundPictureAndTitle) {
    ui::Button button(gfx::Rect{0, 0, 120, 40});
    button.setBackgroundImage(solid(4, 4, {0, 200, 0, 255}), ui::ControlStateNormal);
    button.setTitle("Done", ui::ControlStateNormal);
    button.setTitleColor(gfx::Color::black(), ui::ControlStateNormal);
    // Laid out first so the title label has the frame that darkPixels searches below.
    button.layoutIfNeeded();
    auto image = ui::renderToImage(button, 2);
    EXPECT_EQ(at(image, 3, 3).g, 200);
    EXPECT_GT(darkPixels(image, button.titleLabel()->frame()), 20);
}

TEST_F(ControlsRendering, LabelTextStaysInItsBoundsAndFollowsAlignment) {
    ui::Label label(gfx::Rect{0, 0, 200, 40});
    label.setBackgroundColor(gfx::Color::white());
    label.setFont(gfx::Font::system(16));
    label.setText("Hi");
    auto left = ui::renderToImage(label, 2);
    EXPECT_GT(darkPixels(left, {0, 0, 40, 40}), 10);
    // A 16-point "Hi" aligned left stays well inside the first 40 points, so the right 80 must be
    // blank.
    EXPECT_EQ(darkPixels(left, {120, 0, 80, 40}), 0);
    label.setTextAlignment(gfx::TextAlignment::Right);
    auto right = ui::renderToImage(label, 2);
    EXPECT_EQ(darkPixels(right, {0, 0, 80, 40}), 0);
    EXPECT_GT(darkPixels(right, {160, 0, 40, 40}), 10);
}
