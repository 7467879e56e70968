/*
 * Renders small view trees offscreen with ui::renderToImage and checks selected pixels. The checks
 * cover transforms, alpha, borders, rounded clipping, hidden views, rendering a subtree alone,
 * shadows, views caught mid-animation, and a turned label. Pixels are premultiplied RGBA8, so a
 * red view at alpha 0.5 reads about r 128 and a 128. The at helper turns a point into the pixel at
 * scale 2.
 */
#include "UiTestSupport.h"
#include "gfx/Image.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/View.h"

#include <cmath>
#include <memory>

using namespace lumora;
using ui::View;

namespace {
// A nullopt color gives the view no fill, so only its subviews draw.
std::shared_ptr<View> box(gfx::Rect frame, std::optional<gfx::Color> color) {
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// A point's pixel at scale 2, premultiplied.
gfx::Rgba8 at(const gfx::Image& image, double x, double y) {
    // Truncates toward zero; for example, (40.5, 50) reads pixel (81, 100).
    return image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
}
} // namespace

class Rendering : public UiTest {};

TEST_F(Rendering, RotatedHalfTransparentViewWithBorder) {
    auto container = box({0, 0, 100, 100}, std::nullopt);
    // A 60x20 red bar with a 2-point blue border, turned a quarter turn
    // about its centre (50, 50): it covers x 40...60, y 20...80.
    auto bar = box({20, 40, 60, 20}, gfx::Color{1, 0, 0, 1});
    // Red at alpha 0.5 premultiplies to about 128 in both r and a, which the checks below expect
    // within 3.
    bar->setAlpha(0.5);
    bar->editLook([](ui::LayerLook& look) {
        look.borderWidth = 2;
        look.borderColor = gfx::Color{0, 0, 1, 1};
    });
    bar->setTransform(gfx::AffineTransform::makeRotation(M_PI / 2));
    container->addSubview(bar);

    // At scale 2, the 100 by 100 point container becomes 200 by 200 pixels.
    gfx::Image image = ui::renderToImage(*container, 2);
    ASSERT_EQ(image.pixelWidth(), 200);
    ASSERT_EQ(image.pixelHeight(), 200);

    // (50, 30) lies inside the turned bar but clear of its 2-point border bands (x 40...42 and
    // 58...60), so it shows the fill only.
    gfx::Rgba8 inside = at(image, 50, 30);
    EXPECT_NEAR(inside.r, 128, 3);
    EXPECT_NEAR(inside.a, 128, 3);
    // A blue value of zero shows that no border colour is mixed in at this point.
    EXPECT_EQ(inside.b, 0);
    // Where the bar was before turning, nothing is drawn.
    EXPECT_EQ(at(image, 25, 50).a, 0);
    // The border runs along the turned bar's long sides (x 40...42).
    gfx::Rgba8 edge = at(image, 40.5, 50);
    // The view's alpha also halves the border, giving about 128 blue, which is still above 100;
    // red below 20 shows the red fill does not show through the border.
    EXPECT_GT(edge.b, 100);
    EXPECT_LT(edge.r, 20);
    EXPECT_EQ(at(image, 5, 5).a, 0); // transparent where nothing is drawn
}

TEST_F(Rendering, HiddenViewsClippingAndRoundedCorners) {
    auto container = box({0, 0, 100, 100}, gfx::Color::white());
    // Corner radius together with masksToBounds clips both the container's own fill and its
    // subviews to the rounded rectangle.
    container->setCornerRadius(20);
    container->setMasksToBounds(true);
    // This view spans 50...150 in both axes, so only its top-left quarter lies inside the
    // container.
    auto overflow = box({50, 50, 100, 100}, gfx::Color{0, 1, 0, 1});
    auto hidden = box({0, 0, 40, 40}, gfx::Color{1, 0, 0, 1});
    hidden->setHidden(true);
    container->addSubview(overflow);
    container->addSubview(hidden);

    gfx::Image image = ui::renderToImage(*container, 2);
    // Point (1, 1) lies outside the 20-point corner arc.
    EXPECT_EQ(at(image, 1, 1).a, 0);                                // cut by the rounded corner
    // Without the hidden flag, the red box would cover (20, 20).
    EXPECT_EQ(at(image, 20, 20), (gfx::Rgba8{255, 255, 255, 255})); // hidden: not drawn
    EXPECT_EQ(at(image, 60, 60), (gfx::Rgba8{0, 255, 0, 255}));
    // At x 99 and y 60, the right edge is still straight, because the bottom-right arc only starts
    // at y 80.
    EXPECT_EQ(at(image, 99, 60).g, 255);
    // (99.5, 99.5) is inside the square bounds, so it is the rounded bottom-right corner of the
    // mask that removes the overflow here.
    EXPECT_EQ(at(image, 99.5, 99.5).a, 0); // the overflow is clipped off
}

TEST_F(Rendering, SubtreeKeepsItsOwnCoordinatesAndSize) {
    auto root = box({0, 0, 300, 300}, gfx::Color::black());
    auto panel = box({100, 100, 50, 30}, std::nullopt);
    auto dot = box({10, 10, 5, 5}, gfx::Color{0, 0, 1, 1});
    panel->setTransform(gfx::AffineTransform::makeScale(3, 3)); // left out: own transform
    panel->addSubview(dot);
    root->addSubview(panel);
    // Rendering the panel alone uses its bounds: the image is 50 by 30, the origin is the panel's
    // own, and the dot covers pixels 10...15.
    gfx::Image image = ui::renderToImage(*panel, 1);
    EXPECT_EQ(image.pixelWidth(), 50);
    EXPECT_EQ(image.pixelHeight(), 30);
    EXPECT_EQ(image.pixel(12, 12), (gfx::Rgba8{0, 0, 255, 255}));
    // (30, 20) misses the dot, and the panel has no fill.
    EXPECT_EQ(image.pixel(30, 20).a, 0);
    auto empty = box({0, 0, 0, 10}, gfx::Color::black());
    // A zero width gives an empty image at any scale.
    EXPECT_TRUE(ui::renderToImage(*empty, 2).isEmpty());
}

TEST_F(Rendering, ShadowFallsOutsideTheView) {
    auto container = box({0, 0, 100, 100}, std::nullopt);
    auto card = box({30, 30, 40, 40}, gfx::Color::white());
    card->editLook([](ui::LayerLook& look) {
        // Full opacity with offset (10, 10) places the shadow over 40...80 in both axes, with
        // edges softened by the 2-point radius.
        look.shadowOpacity = 1;
        look.shadowOffset = {10, 10};
        look.shadowRadius = 2;
    });
    container->addSubview(card);
    gfx::Image image = ui::renderToImage(*container, 2);
    // (75, 75) is outside the card (30...70) but under its shadow, so it is nearly opaque and
    // dark.
    EXPECT_GT(at(image, 75, 75).a, 200); // under the offset shadow
    EXPECT_EQ(at(image, 75, 75).r, 0);
    // (25, 25) lies up and to the left of the card, the side the offset moves the shadow away
    // from.
    EXPECT_EQ(at(image, 25, 25).a, 0); // the shadow falls away from this side
    // The card's opaque white fill is drawn over its own shadow.
    EXPECT_EQ(at(image, 50, 50), (gfx::Rgba8{255, 255, 255, 255}));
}

TEST_F(Rendering, AnimatedViewsAreDrawnWhereTheyAreShown) {
    auto container = box({0, 0, 100, 10}, std::nullopt);
    auto block = box({0, 0, 10, 10}, gfx::Color::black());
    container->addSubview(block);
    // The block moves linearly over one second from x 0 to x 90. After settle(0.5) it is shown at
    // x 45, covering 45...55, which is why pixel 47 is filled while the start and end positions
    // are empty.
    View::animate(1, 0, ui::AnimationCurve::Linear, [&] { block->setFrame({90, 0, 10, 10}); });
    settle(0.5);
    gfx::Image image = ui::renderToImage(*container, 1);
    EXPECT_EQ(image.pixel(47, 5).a, 255);
    EXPECT_EQ(image.pixel(5, 5).a, 0);
    EXPECT_EQ(image.pixel(95, 5).a, 0);
}

TEST_F(Rendering, TurnedHalfTransparentLabelWithBorder) {
    // A label centred in its container, so half a turn about its centre
    // should give the unturned picture upside down.
    auto draw = [](double angle) {
        auto container = box({0, 0, 200, 100}, std::nullopt);
        // The label spans x 20...180 and y 30...70, centred on (100, 50), the container's centre.
        // A half turn therefore maps pixel (x, y) to (199 - x, 99 - y), which is what the loop
        // compares.
        auto label = std::make_shared<ui::Label>(gfx::Rect{20, 30, 160, 40});
        label->setText("Lumora");
        label->setFont(gfx::Font::system(24));
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setAlpha(0.5);
        label->editLook([](ui::LayerLook& look) {
            look.borderWidth = 2;
            look.borderColor = gfx::Color{1, 0, 0, 1};
        });
        label->setTransform(gfx::AffineTransform::makeRotation(angle));
        container->addSubview(label);
        return ui::renderToImage(*container, 1);
    };
    gfx::Image upright = draw(0);
    gfx::Image turned = draw(M_PI);

    // (100, 30) sits on the label's top border row, red at half alpha.
    gfx::Rgba8 border = upright.pixel(100, 30);
    EXPECT_NEAR(border.r, 128, 4);
    EXPECT_NEAR(border.a, 128, 4);
    int inked = 0, mismatched = 0, opaque = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            gfx::Rgba8 p = upright.pixel(x, y);
            gfx::Rgba8 q = turned.pixel(199 - x, 99 - y);
            // Any alpha above 140 would mean something was drawn without the label's 0.5 alpha.
            if (p.a > 140)
                ++opaque;
            // Counts dark pixels in the text area, inside the border and away from the red edges.
            if (x > 30 && x < 170 && y > 35 && y < 65 && p.a > 60 && p.r < 30)
                ++inked; // dark text
            // Only alpha is compared, with a tolerance of 60, so small glyph antialiasing
            // differences are allowed; fewer than 100 of the 20000 pixels may differ.
            if (std::abs(int(p.a) - int(q.a)) > 60)
                ++mismatched;
        }
    EXPECT_EQ(opaque, 0); // everything is half transparent
    EXPECT_GT(inked, 100);
    EXPECT_LT(mismatched, 100);
    // (10, 10) lies outside the label.
    EXPECT_EQ(upright.pixel(10, 10).a, 0);
}
