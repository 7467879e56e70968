#include "TestPictures.h"
#include "imaging/FilterKeys.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

namespace {

// A straightforward Gaussian in doubles over premultiplied channels: rows,
// then columns, the kernel cut at four sigmas. Outside the picture its edge
// repeats when clamped, and there is nothing (zero) when not.
std::vector<double> referenceBlur(const gfx::Image& image, double sigma, bool clamped) {
    int width = image.pixelWidth(), height = image.pixelHeight();
    int reach = int(std::ceil(sigma * 4));
    std::vector<double> kernel;
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += kernel.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
    for (double& k : kernel)
        k /= total;
    auto sample = [&](const std::vector<double>& plane, int x, int y, int ch) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            if (!clamped)
                return 0.0;
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
        }
        return plane[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(ch)];
    };
    std::vector<double> source(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto p = image.pixel(x, y);
            double* s = &source[(size_t(y) * size_t(width) + size_t(x)) * 4];
            s[0] = p.r, s[1] = p.g, s[2] = p.b, s[3] = p.a;
        }
    auto pass = [&](const std::vector<double>& in, int dx, int dy) {
        std::vector<double> out(in.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    double sum = 0;
                    for (int i = -reach; i <= reach; ++i)
                        sum += kernel[size_t(i + reach)] * sample(in, x + i * dx, y + i * dy, ch);
                    out[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(ch)] = sum;
                }
        return out;
    };
    return pass(pass(source, 1, 0), 0, 1);
}

struct BlurCase {
    double radius;
    bool clamped;
};

class BlurAccuracy : public testing::TestWithParam<BlurCase> {};

} // namespace

// Wide blurs take a cheaper way than a full convolution; every radius must
// still look like the true Gaussian, edges included.
TEST_P(BlurAccuracy, StaysCloseToTheTrueGaussian) {
    auto [radius, clamped] = GetParam();
    gfx::Image picture = busyPicture(160, 90);
    auto filter = Filter::make("CIGaussianBlur");
    Picture source = Picture::fromImage(picture);
    filter->setInputImage(clamped ? source.clampedToExtent() : source);
    ASSERT_TRUE(filter->setValue(kInputRadiusKey, radius));
    auto output = Context().render(*filter->outputImage());
    ASSERT_TRUE(output);
    std::vector<double> expected = referenceBlur(picture, radius, clamped);
    double worst = 0, total = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            auto p = output->pixel(x, y);
            const double* e = &expected[(size_t(y) * 160 + size_t(x)) * 4];
            for (double difference : {p.r - e[0], p.g - e[1], p.b - e[2], p.a - e[3]}) {
                worst = std::max(worst, std::abs(difference));
                total += std::abs(difference);
            }
        }
    EXPECT_LE(worst, 4.0) << radius;
    EXPECT_LE(total / (160 * 90 * 4), 0.6) << radius;
}

INSTANTIATE_TEST_SUITE_P(Radii, BlurAccuracy,
                         testing::Values(BlurCase{1.69, true}, BlurCase{2.5, false},
                                         BlurCase{6, true}, BlurCase{6, false}, BlurCase{10, true},
                                         BlurCase{10, false}, BlurCase{24, true},
                                         BlurCase{24, false}));

// Rows well away from the sharp band are the plain blur, however the band
// is found.
TEST(DepthOfField, FarFromItsLineShowsThePlainBlur) {
    gfx::Image picture = busyPicture(160, 90);
    // A level line 80 pixels up from the bottom: 10 down from the top.
    gfx::Image focused =
        applyFilter("CIDepthOfField", picture,
                    {{"inputPoint0", Vector{0, 80}}, {"inputPoint1", Vector{160, 80}}});
    gfx::Image blurred = applyFilter("CIGaussianBlur", picture, {{kInputRadiusKey, 6.0}});
    ASSERT_EQ(focused.pixelHeight(), 90);
    // The blur reaches a quarter of the height from the line.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; x += 7) {
            if (y > 10 + 23) {
                ASSERT_EQ(focused.pixel(x, y), blurred.pixel(x, y)) << x << "," << y;
            } else if (y == 10) {
                EXPECT_NE(focused.pixel(x, y), blurred.pixel(x, y)) << x << "," << y;
            }
        }
}
