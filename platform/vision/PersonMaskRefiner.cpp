#include "vision/PersonMaskRefiner.h"

#include "foundation/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace lumora::vision {

namespace {

// How far a window reaches, in cells of the grid: far enough to span the
// stretched grid's blur on both sides of the edge.
constexpr double windowCells = 2;
// Below this variance of the photo's colours (on a 0 to 1 scale) a window
// counts as flat: the mask is smoothed there instead of following noise.
constexpr float flatness = 1e-3f;
// Where the grid's edge strays from the photo's, the fit keeps a trace of
// the stray part on either side of the edge: a faint halo of background
// outside the person and a little transparency inside. Levels below
// clearBelow are cut away and levels from opaqueFrom up kept whole, the
// ramp between stays (as the video's person background does).
constexpr float clearBelow = 0.2f;
constexpr float opaqueFrom = 0.8f;

cv::Mat storedBitmap(const gfx::Image& image) {
    return cv::Mat(image.pixelHeight(), image.pixelWidth(), CV_8UC4,
                   const_cast<std::uint8_t*>(image.nativeData()),
                   std::size_t(image.nativeBytesPerRow()));
}

cv::Mat boxMean(const cv::Mat& plane, int radius) {
    cv::Mat mean;
    cv::boxFilter(plane, mean, CV_32F, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1),
                  true, cv::BORDER_REFLECT);
    return mean;
}

// Blue, green and red planes of an 8-bit picture on a 0 to 1 scale.
std::array<cv::Mat, 3> colourPlanes(const cv::Mat& bgr) {
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    std::array<cv::Mat, 3> scaled;
    for (std::size_t c = 0; c < 3; ++c)
        planes[c].convertTo(scaled[c], CV_32F, 1.0 / 255);
    return scaled;
}

// Window means of the guide I (three planes) and the mask p, and their
// covariances.
struct WindowStatistics {
    std::array<cv::Mat, 3> meanI;
    cv::Mat meanP;
    // The guide's planes against each other: bb, bg, br, gg, gr, rr.
    std::array<cv::Mat, 6> varianceI;
    std::array<cv::Mat, 3> covarianceIp;

    WindowStatistics(const std::array<cv::Mat, 3>& guide, const cv::Mat& p, int radius) {
        meanP = boxMean(p, radius);
        for (std::size_t c = 0; c < 3; ++c) {
            meanI[c] = boxMean(guide[c], radius);
            covarianceIp[c] = boxMean(guide[c].mul(p), radius) - meanI[c].mul(meanP);
        }
        std::size_t k = 0;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = i; j < 3; ++j, ++k)
                varianceI[k] = boxMean(guide[i].mul(guide[j]), radius) - meanI[i].mul(meanI[j]);
    }
};

// Each window's least-squares fit p = a . I + b, with the flatness added
// to the guide's variances: a = (Sigma + flatness)^-1 cov(I, p).
struct LinearFit {
    std::array<cv::Mat, 3> a;
    cv::Mat b;
};

void fitRows(const WindowStatistics& s, LinearFit& fit, int begin, int end) {
    for (int y = begin; y < end; ++y) {
        const float *v00 = s.varianceI[0].ptr<float>(y), *v01 = s.varianceI[1].ptr<float>(y),
                    *v02 = s.varianceI[2].ptr<float>(y), *v11 = s.varianceI[3].ptr<float>(y),
                    *v12 = s.varianceI[4].ptr<float>(y), *v22 = s.varianceI[5].ptr<float>(y);
        const float *c0 = s.covarianceIp[0].ptr<float>(y), *c1 = s.covarianceIp[1].ptr<float>(y),
                    *c2 = s.covarianceIp[2].ptr<float>(y);
        const float *m0 = s.meanI[0].ptr<float>(y), *m1 = s.meanI[1].ptr<float>(y),
                    *m2 = s.meanI[2].ptr<float>(y), *mp = s.meanP.ptr<float>(y);
        float *a0 = fit.a[0].ptr<float>(y), *a1 = fit.a[1].ptr<float>(y),
              *a2 = fit.a[2].ptr<float>(y), *b = fit.b.ptr<float>(y);
        for (int x = 0; x < s.meanP.cols; ++x) {
            float s00 = v00[x] + flatness, s01 = v01[x], s02 = v02[x];
            float s11 = v11[x] + flatness, s12 = v12[x], s22 = v22[x] + flatness;
            // The symmetric 3 x 3 inverse by cofactors.
            float i00 = s11 * s22 - s12 * s12, i01 = s02 * s12 - s01 * s22,
                  i02 = s01 * s12 - s02 * s11, i11 = s00 * s22 - s02 * s02,
                  i12 = s01 * s02 - s00 * s12, i22 = s00 * s11 - s01 * s01;
            float k = 1 / (s00 * i00 + s01 * i01 + s02 * i02);
            a0[x] = (i00 * c0[x] + i01 * c1[x] + i02 * c2[x]) * k;
            a1[x] = (i01 * c0[x] + i11 * c1[x] + i12 * c2[x]) * k;
            a2[x] = (i02 * c0[x] + i12 * c1[x] + i22 * c2[x]) * k;
            b[x] = mp[x] - a0[x] * m0[x] - a1[x] * m1[x] - a2[x] * m2[x];
        }
    }
}

// The fits of all windows over each pixel, averaged.
LinearFit averagedFit(const std::array<cv::Mat, 3>& guide, const cv::Mat& p, int radius) {
    LinearFit fit;
    {
        WindowStatistics statistics(guide, p, radius);
        for (auto& plane : fit.a)
            plane.create(p.size(), CV_32F);
        fit.b.create(p.size(), CV_32F);
        foundation::forEachRowBand(
            p.rows, 0, [&](int begin, int end) { fitRows(statistics, fit, begin, end); });
    }
    for (auto& plane : fit.a)
        plane = boxMean(plane, radius);
    fit.b = boxMean(fit.b, radius);
    return fit;
}

// The averaged fit, made on a reduced grid and stretched, applied to the
// photo's own pixels at full size: q = a . I + b, ramped.
cv::Mat appliedAtFullSize(LinearFit fit, const cv::Mat& bgr) {
    for (auto& plane : fit.a)
        cv::resize(plane, plane, bgr.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(fit.b, fit.b, bgr.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat levels(bgr.size(), CV_8U);
    const float gain = 1 / (opaqueFrom - clearBelow);
    foundation::forEachRowBand(bgr.rows, 0, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* pixel = bgr.ptr<std::uint8_t>(y);
            const float *a0 = fit.a[0].ptr<float>(y), *a1 = fit.a[1].ptr<float>(y),
                        *a2 = fit.a[2].ptr<float>(y), *b = fit.b.ptr<float>(y);
            std::uint8_t* out = levels.ptr<std::uint8_t>(y);
            for (int x = 0; x < bgr.cols; ++x, pixel += 3) {
                float q = (a0[x] * pixel[0] + a1[x] * pixel[1] + a2[x] * pixel[2]) / 255 + b[x];
                out[x] = cv::saturate_cast<std::uint8_t>((q - clearBelow) * gain * 255);
            }
        }
    });
    return levels;
}

gfx::Image greyImage(const cv::Mat& levels) {
    std::vector<std::uint8_t> bgra(std::size_t(levels.cols) * std::size_t(levels.rows) * 4);
    cv::Mat merged(levels.rows, levels.cols, CV_8UC4, bgra.data());
    cv::cvtColor(levels, merged, cv::COLOR_GRAY2BGRA);
    return gfx::Image::fromNativePixels(levels.cols, levels.rows, levels.cols * 4, std::move(bgra));
}

cv::Mat refined(const gfx::Image& mask, const gfx::Image& picture, double cellSize) {
    // The fit changes no faster than the grid does, so it is made on a grid
    // about half a cell fine; only its use needs the photo's every pixel.
    int step = std::max(1, int(cellSize / 2));
    int radius = std::max(1, int(std::lround(windowCells * cellSize / step)));
    cv::Mat bgr, grey;
    cv::cvtColor(storedBitmap(picture), bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(storedBitmap(mask), grey, cv::COLOR_BGRA2GRAY);
    cv::Size reduced((bgr.cols + step - 1) / step, (bgr.rows + step - 1) / step);
    cv::Mat smallBgr = bgr, smallGrey = grey;
    if (step > 1) {
        cv::resize(bgr, smallBgr, reduced, 0, 0, cv::INTER_AREA);
        cv::resize(grey, smallGrey, reduced, 0, 0, cv::INTER_AREA);
    }
    cv::Mat p;
    smallGrey.convertTo(p, CV_32F, 1.0 / 255);
    return appliedAtFullSize(averagedFit(colourPlanes(smallBgr), p, radius), bgr);
}

} // namespace

gfx::Image PersonMaskRefiner::refine(const gfx::Image& mask, const gfx::Image& picture,
                                     double cellSize) {
    if (mask.isEmpty() || picture.isEmpty() || mask.pixelWidth() != picture.pixelWidth() ||
        mask.pixelHeight() != picture.pixelHeight())
        return mask;
    try {
        return greyImage(refined(mask, picture, std::max(cellSize, 1.0)));
    } catch (const cv::Exception&) {
        // Out of memory, say: the mask as the grid gave it still serves.
        return mask;
    }
}

} // namespace lumora::vision
