#include "vision/PersonMaskRefiner.h"

#include "testing/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace lumora;
using vision::PersonMaskRefiner;

namespace {

constexpr int side = 512;
constexpr int cell = 8; // picture pixels per cell of the small grid
constexpr int cells = side / cell;

// The person's outline: a slanted edge, the person to its left.
double edgeAt(double y) {
    return 190 + 0.37 * y;
}
bool inPerson(double x, double y) {
    return x < edgeAt(y);
}

// A photo-like picture: the person and the background in two colours with
// a little texture, the edge sharp as a camera's.
gfx::Image photo() {
    return lumora::testing::makePicture(side, side, [](int x, int y) {
        int grain = int((x * 37 + y * 91) % 13) - 6;
        auto level = [&](int base) { return std::uint8_t(std::clamp(base + grain, 0, 255)); };
        return inPerson(x + 0.5, y + 0.5) ? gfx::Rgba8{level(205), level(140), level(110), 255}
                                          : gfx::Rgba8{level(70), level(100), level(150), 255};
    });
}

// What a confident network gives on its grid, stretched over the picture
// by bilinear sampling between cell centres: a staircase along the edge.
gfx::Image stretchedGridMask() {
    std::vector<float> grid(std::size_t(cells) * cells);
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx)
            grid[std::size_t(cy) * cells + std::size_t(cx)] =
                inPerson((cx + 0.5) * cell, (cy + 0.5) * cell) ? 1.0f : 0.0f;
    auto sample = [&](double gx, double gy) {
        gx = std::clamp(gx, 0.0, cells - 1.0);
        gy = std::clamp(gy, 0.0, cells - 1.0);
        int x0 = std::min(int(gx), cells - 2), y0 = std::min(int(gy), cells - 2);
        double fx = gx - x0, fy = gy - y0;
        auto at = [&](int x, int y) { return grid[std::size_t(y) * cells + std::size_t(x)]; };
        return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
               fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
    };
    return lumora::testing::makePicture(side, side, [&](int x, int y) {
        auto level =
            std::uint8_t(std::lround(255 * sample((x + 0.5) / cell - 0.5, (y + 0.5) / cell - 0.5)));
        return gfx::Rgba8{level, level, level, 255};
    });
}

double light(const gfx::Image& mask, int x, int y) {
    return mask.pixel(x, y).r / 255.0;
}

// Where along row y the mask falls through one half, between pixel
// centres; nothing when it does not near the true edge.
std::optional<double> halfwayAlong(const gfx::Image& mask, int y) {
    int from = int(edgeAt(y + 0.5)) - 3 * cell, to = int(edgeAt(y + 0.5)) + 3 * cell;
    for (int x = from; x < to; ++x) {
        double here = light(mask, x, y), next = light(mask, x + 1, y);
        if (here >= 0.5 && next < 0.5)
            return x + 0.5 + (here - 0.5) / (here - next);
    }
    return std::nullopt;
}

struct EdgeFit {
    double meanError = 0;
    double largestError = 0;
    double meanSoftWidth = 0; // pixels a row spends between 0.1 and 0.9
};

EdgeFit fitOf(const gfx::Image& mask) {
    EdgeFit fit;
    int rows = 0;
    for (int y = 2 * cell; y < side - 2 * cell; ++y, ++rows) {
        auto halfway = halfwayAlong(mask, y);
        double error = halfway ? std::fabs(*halfway - edgeAt(y + 0.5)) : double(side);
        fit.meanError += error;
        fit.largestError = std::max(fit.largestError, error);
        for (int x = 0; x < side; ++x)
            fit.meanSoftWidth += light(mask, x, y) > 0.1 && light(mask, x, y) < 0.9;
    }
    fit.meanError /= rows;
    fit.meanSoftWidth /= rows;
    return fit;
}

} // namespace

TEST(PersonMaskRefiner, TheRefinedEdgeFollowsThePhotosEdgeWhereTheStretchedGridStaircases) {
    gfx::Image stretched = stretchedGridMask();
    EdgeFit before = fitOf(stretched);
    // The fixture does show a staircase: steps of half a cell either way.
    EXPECT_GE(before.largestError, cell / 2.0 - 1);
    EXPECT_GE(before.meanSoftWidth, cell / 2.0);

    gfx::Image refined = PersonMaskRefiner::refine(stretched, photo(), cell);
    ASSERT_EQ(refined.pixelWidth(), side);
    ASSERT_EQ(refined.pixelHeight(), side);
    EdgeFit after = fitOf(refined);
    EXPECT_LE(after.meanError, 0.75);
    EXPECT_LE(after.largestError, 2);
    EXPECT_LE(after.meanSoftWidth, 2);
}

TEST(PersonMaskRefiner, KeepsTheMaskOpaqueGreyAndWholeAwayFromTheEdge) {
    gfx::Image refined = PersonMaskRefiner::refine(stretchedGridMask(), photo(), cell);
    for (auto [x, y] : {std::pair{20, 20}, std::pair{150, 400}, std::pair{30, 500}}) {
        gfx::Rgba8 p = refined.pixel(x, y);
        EXPECT_EQ(p.a, 255);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
        EXPECT_GE(p.r, 250) << "inside the person at " << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{500, 20}, std::pair{480, 300}, std::pair{510, 500}})
        EXPECT_LE(refined.pixel(x, y).r, 5) << "behind the person at " << x << ", " << y;
}

TEST(PersonMaskRefiner, AMaskOfAnotherSizeOrNoPictureIsLeftAsItIs) {
    gfx::Image mask = lumora::testing::solidPicture(40, 30, lumora::testing::kWhite);
    gfx::Image picture = lumora::testing::solidPicture(41, 30, lumora::testing::kRed);
    EXPECT_EQ(PersonMaskRefiner::refine(mask, picture, 4).rgbaPixels(), mask.rgbaPixels());
    EXPECT_EQ(PersonMaskRefiner::refine(mask, gfx::Image(), 4).rgbaPixels(), mask.rgbaPixels());
    EXPECT_TRUE(PersonMaskRefiner::refine(gfx::Image(), picture, 4).isEmpty());
}
