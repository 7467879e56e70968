/*
 * Tests GraphicsContext drawing into a bitmap. It covers pixel size from points and scale,
 * rounded-rect fills and strokes, masks, transforms, global alpha, shadows, transparency layers,
 * singular transforms, cut-outs of stored bitmaps and filtered reduction of pictures. Each test
 * draws, turns the context into an Image with makeImage and checks chosen pixels by pixel
 * coordinates, which are point coordinates times the scale. Pixels are compared as premultiplied
 * RGBA bytes against the colours from the test picture helpers.
 */
#include "gfx/GraphicsContext.h"

#include "testing/TestPictures.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace lumora::gfx;
using namespace lumora::testing;

namespace {

// Makes a context that is not opaque, w by h points at the given scale.
GraphicsContext context(double w, double h, double scale = 1) {
    auto c = GraphicsContext::imageContext({w, h}, false, scale);
    EXPECT_TRUE(c);
    return std::move(*c);
}

// Sums alpha over all pixels as a fraction of 255, giving the covered area in pixels; a
// half-covered pixel counts as 0.5.
double coverage(const Image& image) {
    double sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            sum += image.pixel(x, y).a / 255.0;
    return sum;
}

} // namespace

TEST(GraphicsContext, PixelSizeIsPointsTimesScaleTruncated) {
    struct Case {
        Size size;
        double scale;
        int pixelWidth, pixelHeight; // 0: no context
    } cases[] = {
        {{10, 10}, 2, 20, 20}, {{100.6, 10}, 1, 100, 10}, {{100.0 / 3, 1}, 3, 100, 3},
        {{0, 10}, 1, 0, 0},    {{10, 10}, 0, 0, 0},       {{0.4, 10}, 2, 0, 0},
        {{-5, 10}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width);
        auto ctx = GraphicsContext::imageContext(c.size, false, c.scale);
        if (c.pixelWidth == 0) {
            EXPECT_FALSE(ctx);
            continue;
        }
        ASSERT_TRUE(ctx);
        Image image = ctx->makeImage();
        EXPECT_EQ(image.pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image.pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image.scale(), c.scale);
        EXPECT_EQ(image.pixel(0, 0), kClear); // starts transparent
    }
    // An opaque context starts black instead of clear.
    auto opaque = GraphicsContext::imageContext({4, 4}, true, 1);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->makeImage().pixel(2, 2), kBlack);
}

TEST(GraphicsContext, RoundedRectFillCoversTheRoundedArea) {
    auto ctx = context(100, 100, 2);
    ctx.setFillColor(Color::white());
    ctx.fillRoundedRect({0, 0, 100, 100}, 20);
    Image image = ctx.makeImage();
    // At scale 2 the square is 200 x 200 pixels with radius 40, so the corners remove (4 - pi) *
    // 1600, about 1373 pixels, leaving about 38627, with 0.2 percent allowed.
    double area = 200.0 * 200.0 - (4 - std::numbers::pi) * 40 * 40; // in pixels
    EXPECT_NEAR(coverage(image), area, area * 0.002);
    EXPECT_EQ(image.pixel(100, 100), kWhite);
    EXPECT_EQ(image.pixel(0, 0), kClear);   // cut corner
    EXPECT_EQ(image.pixel(100, 0), kWhite); // straight edge
}

TEST(GraphicsContext, ClipToMaskPassesLightCutsDarkAndHalvesGrey) {
    // Left third white, middle grey, right third black.
    Image mask = makePicture(30, 10, [](int x, int) {
        return x < 10 ? kWhite : x < 20 ? Rgba8{128, 128, 128, 255} : kBlack;
    });
    auto ctx = context(40, 10, 1);
    ctx.save();
    // Until restore the mask acts as a clip: light parts let the fill through, dark parts block
    // it, and grey 128 lets about half through.
    ctx.clipToMask(mask, {0, 0, 30, 10});
    ctx.setFillColor(Color::rgb(255, 0, 0));
    ctx.fillRect({0, 0, 40, 10});
    Image image = ctx.makeImage();
    EXPECT_EQ(image.pixel(5, 5), kRed);
    // Grey lets through about half, and because colour is stored premultiplied the red byte equals
    // alpha.
    EXPECT_NEAR(image.pixel(15, 5).a, 128, 2);
    EXPECT_EQ(image.pixel(15, 5).r, image.pixel(15, 5).a); // premultiplied red
    EXPECT_EQ(image.pixel(25, 5), kClear);
    EXPECT_EQ(image.pixel(35, 5), kClear); // outside the mask's rect: cut away
    ctx.restore();
    ctx.setFillColor(Color::rgb(0, 0, 255));
    ctx.fillRect({30, 0, 10, 10});
    EXPECT_EQ(ctx.makeImage().pixel(35, 5), kBlue); // the mask ends with restore
}

TEST(GraphicsContext, MaskIsStretchedOverItsRectAndNestedMasksMultiply) {
    // A 2 x 1 mask (white, black) stretched over 100 points: cut at 50.
    Image mask = makePicture(2, 1, [](int x, int) { return x == 0 ? kWhite : kBlack; });
    Image grey = solidPicture(1, 1, {128, 128, 128, 255});
    auto ctx = context(100, 10, 1);
    ctx.clipToMask(mask, {0, 0, 100, 10});
    // A second mask multiplies with the first: white times grey gives about half, and black stays
    // clear.
    ctx.clipToMask(grey, {0, 0, 100, 10});
    ctx.setFillColor(Color::white());
    ctx.fillRect({0, 0, 100, 10});
    Image image = ctx.makeImage();
    EXPECT_NEAR(image.pixel(10, 5).a, 128, 2);
    EXPECT_EQ(image.pixel(90, 5), kClear);
}

TEST(GraphicsContext, ImageDrawnUnderATransformWithAlphaLandsWhereExpected) {
    Image red = solidPicture(10, 10, kRed);
    // The scale case maps the rect (5, 5, 10, 10) to 10 through 30, so (25, 25) lies inside and
    // (5, 5) outside.
    struct Case {
        AffineTransform transform;
        Rect rect;
        Point inside, outside; // in points
    } cases[] = {
        {AffineTransform::makeTranslation(30, 40), {0, 0, 20, 10}, {45, 45}, {25, 45}},
        // A quarter turn: (x, y) -> (-y, x), then moved right by 50.
        {AffineTransform::makeRotation(std::numbers::pi / 2)
             .concatenating(AffineTransform::makeTranslation(50, 0)),
         {0, 0, 20, 10},
         {45, 15},
         {55, 15}},
        {AffineTransform::makeScale(2, 2), {5, 5, 10, 10}, {25, 25}, {5, 5}},
    };
    for (const Case& c : cases) {
        auto ctx = context(60, 60, 2);
        ctx.concat(c.transform);
        ctx.drawImage(red, c.rect, 0.5);
        Image image = ctx.makeImage();
        // At scale 2 every point spans two pixels, so the sample positions are doubled; red at
        // alpha 0.5 gives alpha near 128 with red equal to it.
        Rgba8 in = image.pixel(int(c.inside.x * 2), int(c.inside.y * 2));
        EXPECT_NEAR(in.a, 128, 1);
        EXPECT_EQ(in.r, in.a);
        EXPECT_EQ(in.g, 0);
        EXPECT_EQ(image.pixel(int(c.outside.x * 2), int(c.outside.y * 2)), kClear);
    }
}

TEST(GraphicsContext, GlobalAlphaFadesFillsUntilRestore) {
    auto ctx = context(20, 10, 1);
    ctx.setFillColor(Color::white());
    ctx.save();
    // Alpha set after save is undone by restore, so the second fill is full white and alpha()
    // reads 1 again.
    ctx.setAlpha(0.5);
    ctx.fillRect({0, 0, 10, 10});
    ctx.restore();
    ctx.fillRect({10, 0, 10, 10});
    Image image = ctx.makeImage();
    EXPECT_NEAR(image.pixel(5, 5).a, 128, 1);
    EXPECT_EQ(image.pixel(15, 5), kWhite);
    EXPECT_DOUBLE_EQ(ctx.alpha(), 1);
}

TEST(GraphicsContext, StrokesDrawOnlyTheOutline) {
    auto ctx = context(40, 40, 1);
    ctx.setStrokeColor(Color::rgb(0, 0, 255));
    ctx.setLineWidth(2);
    // A line width of 2 centred on the top edge at y 5 covers y 4 to 6, so pixel (20, 5) is fully
    // blue.
    ctx.strokeRoundedRect({5, 5, 30, 30}, 6);
    // The line at y 1 with width 2 covers only rows 0 and 1, so row 2 stays clear.
    ctx.strokeLine({0, 1}, {40, 1});
    Image image = ctx.makeImage();
    EXPECT_EQ(image.pixel(20, 5), kBlue);   // top edge of the rounded rect
    EXPECT_EQ(image.pixel(20, 20), kClear); // inside stays empty
    EXPECT_EQ(image.pixel(30, 0), kBlue);   // the line
    EXPECT_EQ(image.pixel(30, 2), kClear);
}

TEST(GraphicsContext, ContextOverAPictureDrawsOnTopOfIt) {
    Image base = solidPicture(8, 8, kRed, 2);
    auto ctx = GraphicsContext::over(base);
    ASSERT_TRUE(ctx);
    // An 8 x 8 pixel picture at scale 2 is 4 x 4 points, and the context keeps that scale, so the
    // point rect (0, 0, 2, 4) covers pixels 0 to 3 across.
    EXPECT_EQ(ctx->size(), (Size{4, 4}));
    ctx->setFillColor(Color::rgb(0, 0, 255));
    ctx->fillRect({0, 0, 2, 4});
    Image image = ctx->makeImage();
    EXPECT_EQ(image.pixel(1, 1), kBlue);
    EXPECT_EQ(image.pixel(6, 6), kRed);
    // An empty image gives no context.
    EXPECT_FALSE(GraphicsContext::over(Image{}));
}

TEST(GraphicsContext, ShadowFallsBesideTheShapeSoftenedByItsBlur) {
    struct Case {
        double blur;
        int edgeLow, edgeHigh; // shadow alpha at its own edge
    } cases[] = {{0, 255, 255}, {8, 100, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blur);
        auto ctx = context(60, 40, 2);
        ctx.setFillColor(Color::white());
        ctx.save();
        ctx.setShadow(Shadow{Color::black(), {10, 0}, c.blur});
        ctx.fillRect({10, 10, 20, 20});
        ctx.restore();
        ctx.fillRect({50, 10, 5, 5}); // no shadow after restore
        Image image = ctx.makeImage();
        EXPECT_EQ(image.pixel(40, 40), kWhite); // the shape itself
        // Pixel 70 is point 35: past the shape's edge at 30 but inside the shadow, which runs from
        // 20 to 40.
        EXPECT_EQ(image.pixel(70, 40).r, 0);    // shadow beside it, black
        EXPECT_GE(image.pixel(70, 40).a, 200);
        // The shadow's right edge is at 40 points (the rect from 10 to 30 moved by 10), so this
        // sample lies just inside it.
        int edge = image.pixel(79, 40).a; // x = 39.5 points
        EXPECT_GE(edge, c.edgeLow);
        EXPECT_LE(edge, c.edgeHigh);
        EXPECT_EQ(image.pixel(105, 25), kWhite);
        EXPECT_EQ(image.pixel(115, 25), kClear); // beside the later rect: no shadow
    }
}

TEST(GraphicsContext, TransparencyLayerFadesItsDrawingAsOnePicture) {
    auto ctx = context(40, 20, 1);
    ctx.setAlpha(0.5);
    ctx.beginTransparencyLayer();
    // Inside the layer alpha starts at 1; the outer 0.5 is applied once, when the layer is
    // composited.
    EXPECT_DOUBLE_EQ(ctx.alpha(), 1);
    ctx.setFillColor(Color::white());
    ctx.fillRect({0, 0, 20, 20});
    ctx.fillRect({10, 0, 20, 20}); // overlaps the first
    ctx.save();                    // left open: the end closes it
    ctx.translate(100, 100);
    ctx.endTransparencyLayer();
    ctx.endTransparencyLayer(); // unbalanced: ignored
    // Ending the layer brings back the alpha from before it.
    EXPECT_DOUBLE_EQ(ctx.alpha(), 0.5);
    Image image = ctx.makeImage();
    EXPECT_NEAR(image.pixel(5, 10).a, 128, 1);
    EXPECT_NEAR(image.pixel(15, 10).a, 128, 1); // not darker where they overlap
    EXPECT_EQ(image.pixel(35, 10), kClear);
    ctx.setAlpha(1);
    ctx.fillRect({30, 0, 10, 20}); // the transform is back to normal
    EXPECT_EQ(ctx.makeImage().pixel(35, 10).a, 255);
}

TEST(GraphicsContext, ASingularTransformDrawsNothingUntilRestore) {
    auto ctx = context(20, 20, 1);
    ctx.setFillColor(Color::white());
    TextStyle style;
    style.color = Color::white();
    // Three ways to make the transform unusable: zero scale, a matrix whose determinant 1 * 4 - 2
    // * 2 is zero, and a NaN translation.
    for (auto collapse :
         std::initializer_list<std::function<void()>>{[&] { ctx.scaleBy(0, 0); },
                                                      [&] {
                                                          ctx.concat({1, 2, 2, 4, 0, 0});
                                                      },
                                                      [&] { ctx.translate(std::nan(""), 0); }}) {
        ctx.save();
        collapse();
        ctx.fillRect({0, 0, 20, 20});
        ctx.drawImage(solidPicture(2, 2, kWhite), {0, 0, 20, 20});
        ctx.drawText("Hi", {0, 0, 20, 20}, style);
        ctx.restore();
    }
    // Fill, image and text all draw nothing under these transforms, so total coverage stays zero.
    EXPECT_EQ(coverage(ctx.makeImage()), 0);
    // After each restore the transform is usable again, and a plain fill lands.
    ctx.fillRect({0, 0, 20, 20});
    EXPECT_EQ(ctx.makeImage().pixel(10, 10), kWhite);
}

TEST(GraphicsContext, CutOutDrawsTheStoredBitmapScaledUnderTheMask) {
    // A 100 x 100 picture (left half red, right half blue) stored sideways,
    // cut out by a 100 x 200 mask whose top half is white: the picture is
    // drawn 200 x 200 at (-50, 0), its orientation flag not applied.
    Image picture = makePicture(
        100, 100, [](int x, int) { return x < 50 ? kRed : kBlue; }, 1, ImageOrientation::Right);
    Image mask = makePicture(100, 200, [](int, int y) { return y < 100 ? kWhite : kBlack; });
    auto ctx = GraphicsContext::imageContext(mask.size(), false, 1);
    ASSERT_TRUE(ctx);
    ctx->clipToMask(mask, {0, 0, 100, 200});
    ctx->drawStoredBitmap(picture, {-50, 0, 200, 200});
    Image cut = ctx->makeImage();
    EXPECT_EQ(cut.pixel(25, 50), kRed); // stored left half, not turned
    EXPECT_EQ(cut.pixel(75, 50), kBlue);
    EXPECT_EQ(cut.pixel(25, 150), kClear); // under the mask's black half
    // Drawn upright instead, the left half of the picture becomes its top.
    auto upright = GraphicsContext::imageContext({100, 100}, false, 1);
    upright->drawImage(picture, {0, 0, 100, 100});
    EXPECT_EQ(upright->makeImage().pixel(75, 25), kRed);
}

TEST(GraphicsContext, PicturesDrawnSmallAreFilteredNotAliased) {
    // One-pixel checks average to grey at any reduction, also turned.
    Image checks =
        makePicture(400, 300, [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
    struct Case {
        Rect rect;
        double rotation;
    } cases[] = {
        {{0, 0, 40, 30}, 0}, {{0, 0, 13, 7}, 0}, {{0, 0, 37, 90}, 0}, {{0, 0, 40, 30}, 0.3}};
    // Each rect shrinks the 400 x 300 picture by different amounts across and down, for example
    // 400 / 13, about 31, and 300 / 7, about 43. A grey within 12 of 128 shows the one-pixel
    // checks were averaged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.width());
        auto ctx = context(100, 100, 1);
        ctx.translate(5, 5);
        ctx.rotate(c.rotation);
        for (int pass = 0; pass < 2; ++pass) { // the second draw uses the cached reduction
            // Clearing before each pass lets the second, cached draw be checked on its own.
            ctx.clearRect({-50, -50, 200, 200});
            ctx.drawImage(checks, c.rect);
            Image image = ctx.makeImage();
            Rgba8 inside = image.pixel(8, 8);
            EXPECT_EQ(inside.a, 255);
            EXPECT_NEAR(inside.r, 128, 12);
            // The second sample sits halfway down the drawn picture and reads green, so another
            // channel is checked as well.
            EXPECT_NEAR(image.pixel(6, 6 + int(c.rect.height() / 2)).g, 128, 12);
        }
    }
}
