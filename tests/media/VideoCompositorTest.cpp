/*
 * Tests the compositor, which draws a list of layers into a new NV12 full-range frame of a
 * requested size. Each layer is a picture, a transform and an opacity. The helpers build test
 * pictures and read luma back out. expectedLuma is the reference: it maps an output pixel's centre
 * back through the inverse transform and samples the source bilinearly. The first test compares
 * every non-edge pixel against that reference within a per-case tolerance, and expects luma 0 and
 * neutral 128 chroma where no picture lands. Later tests cover layer order and opacity, BGRA
 * sources, rejected sizes, and a 4:3 picture fitted into a wide frame.
 */
#include "media/VideoCompositor.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using gfx::AffineTransform;
using media::PixelBuffer;
using media::PixelFormat;

namespace {

// A smooth picture (so interpolation differences stay small) with a
// distinct value at every sample of a coarse grid.
std::shared_ptr<PixelBuffer> gradient(int w, int h, int lumaBase = 16) {
    // Plane 0 holds one luma byte per pixel. Plane 1 holds interleaved Cb/Cr pairs at half
    // resolution. Rows are addressed through bytesPerRow because a row may be longer than its
    // width.
    auto p = PixelBuffer::make(w, h, PixelFormat::NV12FullRange);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->planeData(0)[y * p->bytesPerRow(0) + x] =
                uint8_t(lumaBase + (x * 150) / w + (y * 80) / h);
    for (int y = 0; y < p->planeHeight(1); ++y)
        for (int x = 0; x < p->planeWidth(1); ++x) {
            // Cb climbs 4 per chroma column and Cr falls 4 per chroma row, so chroma is not flat
            // either.
            p->planeData(1)[y * p->bytesPerRow(1) + 2 * x] = uint8_t(60 + x * 4);
            p->planeData(1)[y * p->bytesPerRow(1) + 2 * x + 1] = uint8_t(200 - y * 4);
        }
    return p;
}

std::shared_ptr<PixelBuffer> flat(int w, int h, uint8_t luma) {
    auto p = PixelBuffer::make(w, h, PixelFormat::NV12FullRange);
    for (int y = 0; y < h; ++y)
        std::fill_n(p->planeData(0) + y * p->bytesPerRow(0), w, luma);
    for (int y = 0; y < p->planeHeight(1); ++y)
        std::fill_n(p->planeData(1) + y * p->bytesPerRow(1), p->planeWidth(1) * 2, uint8_t(128));
    return p;
}

int luma(const PixelBuffer& p, int x, int y) {
    return p.planeData(0)[y * p.bytesPerRow(0) + x];
}

// The source's luma under output sample (x, y), by bilinear sampling, or -1
// where the picture does not land.
double expectedLuma(const PixelBuffer& source, const AffineTransform& t, int x, int y) {
    // Output pixel (x, y) is sampled at its centre. The point is taken back into source
    // coordinates, and anything outside [0, width] x [0, height] counts as not covered.
    gfx::Point s = t.inverted().apply(gfx::Point{x + 0.5, y + 0.5});
    if (s.x < 0 || s.y < 0 || s.x > source.width() || s.y > source.height())
        return -1;
    // Subtracting 0.5 puts source sample i at coordinate i. Clamping repeats the border samples.
    // For example, s.x = 10.75 gives u = 10.25, so the top row weights columns 10 and 11 by 0.75
    // and 0.25.
    double u = std::clamp(s.x - 0.5, 0.0, source.width() - 1.0),
           v = std::clamp(s.y - 0.5, 0.0, source.height() - 1.0);
    int x0 = int(u), y0 = int(v);
    // On the last row or column the neighbour is the sample itself, so reads never leave the
    // picture.
    int x1 = std::min(x0 + 1, source.width() - 1), y1 = std::min(y0 + 1, source.height() - 1);
    double fx = u - x0, fy = v - y0;
    double top = luma(source, x0, y0) * (1 - fx) + luma(source, x1, y0) * fx;
    double bottom = luma(source, x0, y1) * (1 - fx) + luma(source, x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

struct TransformCase {
    const char* name;
    AffineTransform transform;
    double tolerance; // largest luma difference allowed; 0 means exact
};

} // namespace

TEST(VideoCompositor, DrawsEachKindOfTransformWhereItLandsAndBlackElsewhere) {
    auto source = gradient(64, 36);
    const int W = 96, H = 64;
    const double pi = std::acos(-1.0);
    // The quarter turns and the half turn send pixel centres onto pixel centres. For example, {-1,
    // 0, 0, -1, 80, 50} sends output x + 0.5 to source 79.5 - x, so little or no interpolation is
    // involved. Scaled and rotated cases need more room.
    TransformCase cases[] = {
        {"identity", AffineTransform{}, 0},
        {"even move", AffineTransform::makeTranslation(10, 6), 0},
        {"odd move", AffineTransform::makeTranslation(-7, 13), 1},
        {"quarter turn", AffineTransform{0, 1, -1, 0, 36, 0}, 0},
        {"other quarter turn", AffineTransform{0, -1, 1, 0, 0, 64}, 0},
        {"scale 1.5", AffineTransform{1.5, 0, 0, 1.5, 0, 0}, 4},
        {"scaled past the frame", AffineTransform{2, 0, 0, 2, -20, -8}, 4},
        {"turned and enlarged", AffineTransform{0, 1.5, -1.5, 0, 60, 0}, 4},
        {"half turn", AffineTransform{-1, 0, 0, -1, 80, 50}, 1},
        {"rotated",
         AffineTransform::makeRotation(pi / 6).concatenating(
             AffineTransform::makeTranslation(40, 0)),
         2},
    };
    media::VideoCompositor compositor;
    for (const auto& c : cases) {
        auto frame = compositor.render(W, H, {{source, c.transform, 1}});
        ASSERT_TRUE(frame) << c.name;
        ASSERT_EQ(frame->width(), W);
        ASSERT_EQ(frame->height(), H);
        double worst = 0;
        int drawn = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                double expected = expectedLuma(*source, c.transform, x, y);
                // Samples on the picture's edge may go either way.
                gfx::Point s = c.transform.inverted().apply(gfx::Point{x + 0.5, y + 0.5});
                // This is the distance, in source pixels, to the nearest side of the picture.
                // Below 1.5 the pixel may be blended with black, so it is skipped for both the
                // landed check and the black check.
                bool edge =
                    std::min({s.x, s.y, source->width() - s.x, source->height() - s.y}) < 1.5;
                if (edge)
                    continue;
                if (expected < 0) {
                    EXPECT_EQ(luma(*frame, x, y), 0) << c.name << " at " << x << "," << y;
                } else {
                    worst = std::max(worst, std::fabs(luma(*frame, x, y) - expected));
                    ++drawn;
                }
            }
        }
        // Requiring more than 100 compared pixels keeps a case from passing only because it
        // skipped almost everything.
        EXPECT_GT(drawn, 100) << c.name;
        // The extra 0.5 covers rounding the result to an 8-bit value.
        EXPECT_LE(worst, c.tolerance + 0.5) << c.name;
        // Chroma where nothing lands is neutral.
        gfx::Point corner = c.transform.inverted().apply(gfx::Point{W - 1.0, H - 1.0});
        // The chroma check runs only when the bottom-right output pixel maps more than 2 source
        // pixels outside the picture, so its chroma sample cannot have taken any colour from it.
        if (corner.x < -2 || corner.y < -2 || corner.x > source->width() + 2 ||
            corner.y > source->height() + 2) {
            // This points at the last Cb/Cr pair: the last row of plane 1, at pair offset
            // (planeWidth - 1) * 2.
            const uint8_t* uv = frame->planeData(1) +
                                (frame->planeHeight(1) - 1) * frame->bytesPerRow(1) +
                                (frame->planeWidth(1) - 1) * 2;
            EXPECT_EQ(uv[0], 128) << c.name;
            EXPECT_EQ(uv[1], 128) << c.name;
        }
    }
}

TEST(VideoCompositor, TheFirstLayerIsTopmostAndOpacityBlends) {
    media::VideoCompositor compositor;
    auto bright = flat(32, 32, 200), dark = flat(32, 32, 40);
    // The first listed layer draws over the later ones, so the bright picture hides the dark one
    // completely.
    auto top = compositor.render(32, 32, {{bright, {}, 1}, {dark, {}, 1}});
    EXPECT_EQ(luma(*top, 16, 16), 200);
    auto half = compositor.render(32, 32, {{bright, {}, 0.5f}, {dark, {}, 1}});
    // At half opacity the result is 0.5 * 200 + 0.5 * 40 = 120, give or take 1 for rounding.
    EXPECT_NEAR(luma(*half, 16, 16), 120, 1);
    // A layer with opacity 0 draws nothing. The dark layer moved 16 to the right covers only x
    // from 16 upward, so x = 20 reads 40 and x = 4 reads black.
    auto hidden = compositor.render(
        32, 32, {{bright, {}, 0}, {dark, AffineTransform::makeTranslation(16, 0), 1}});
    EXPECT_EQ(luma(*hidden, 20, 16), 40);
    EXPECT_EQ(luma(*hidden, 4, 16), 0); // nothing there: black
    // With no layers the frame is still produced, all black.
    auto none = compositor.render(32, 32, {});
    EXPECT_EQ(luma(*none, 4, 4), 0);
}

TEST(VideoCompositor, ConvertsBgraLayersAndRefusesAbsurdSizes) {
    media::VideoCompositor compositor;
    // The pixels are white and opaque: B, G, R and A are all 255. Converted to full-range luma
    // they should come out close to 255, hence the 245 threshold.
    auto bgra = PixelBuffer::make(16, 16, PixelFormat::BGRA);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* px = bgra->planeData(0) + y * bgra->bytesPerRow(0) + x * 4;
            px[0] = px[1] = px[2] = 255;
            px[3] = 255;
        }
    auto frame = compositor.render(16, 16, {{bgra, {}, 1}});
    ASSERT_TRUE(frame);
    EXPECT_GT(luma(*frame, 8, 8), 245);
    // A zero or negative side yields no frame, even when there are no layers to draw.
    EXPECT_FALSE(compositor.render(0, 16, {}));
    EXPECT_FALSE(compositor.render(16, -2, {}));
}

// A 4:3 picture fitted into a wide frame lands centred, every edge in place,
// with the frame black on either side (large sizes use sliced scaling).
TEST(VideoCompositor, FitsANarrowPictureCenteredInAWideFrame) {
    struct Case {
        int pictureWidth, pictureHeight, frameWidth, frameHeight;
    };
    // For example, 320x240 in 640x360 scales by 1.5 to a width of 480 with 80 on each side.
    // 1440x1080 in 1920x1080 keeps scale 1 with 240 on each side.
    const Case cases[] = {{320, 240, 640, 360}, {640, 480, 1280, 720}, {1440, 1080, 1920, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) +
                     " in " + std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight));
        double scale = double(c.frameHeight) / c.pictureHeight;
        double shown = c.pictureWidth * scale;
        double left = (c.frameWidth - shown) / 2;
        media::VideoCompositor compositor;
        auto frame = compositor.render(c.frameWidth, c.frameHeight,
                                       {{flat(c.pictureWidth, c.pictureHeight, 235),
                                         AffineTransform{scale, 0, 0, scale, left, 0}, 1}});
        ASSERT_TRUE(frame);
        // These are the first and last columns fully inside the picture: 80 and 559 in the first
        // case. The probes sit 2 outside each edge, where black is expected, and 1 inside, where
        // the 235 picture is expected.
        int first = int(std::ceil(left)), last = int(std::floor(left + shown)) - 1;
        for (int y : {0, c.frameHeight / 3, c.frameHeight / 2, c.frameHeight - 1}) {
            EXPECT_LT(luma(*frame, first - 2, y), 40) << "row " << y;
            EXPECT_GT(luma(*frame, first + 1, y), 200) << "row " << y;
            EXPECT_GT(luma(*frame, last - 1, y), 200) << "row " << y;
            EXPECT_LT(luma(*frame, last + 2, y), 40) << "row " << y;
        }
    }
}
