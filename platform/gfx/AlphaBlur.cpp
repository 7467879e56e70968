/*
 * Blurs an 8-bit plane in place with three successive box blurs along each axis, which together
 * approximate a Gaussian. Each pass copies one row or column into scratch and rewrites it from a
 * running window sum, counting samples past either end as zero.
 */
#include "gfx/AlphaBlur.h"

#include <cmath>
#include <vector>

namespace lumora::gfx {
namespace {

// One running-sum box pass over n samples spaced step apart.
void boxPass(std::uint8_t* line, int n, int step, int radius, std::vector<std::uint8_t>& scratch) {
    scratch.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[std::size_t(i)] = line[std::size_t(i) * step];
    int window = 2 * radius + 1;
    int sum = 0;
    // The window for output 0 holds samples 0 to radius; its left half lies outside and adds zero.
    for (int i = 0; i <= radius && i < n; ++i)
        sum += scratch[std::size_t(i)];
    for (int i = 0; i < n; ++i) {
        // The rounded mean divides by the full window, so near the edges the missing samples pull
        // values toward zero.
        line[std::size_t(i) * step] = std::uint8_t((sum + window / 2) / window);
        int add = i + radius + 1;
        int drop = i - radius;
        if (add < n)
            sum += scratch[std::size_t(add)];
        if (drop >= 0)
            sum -= scratch[std::size_t(drop)];
    }
}

} // namespace

void AlphaBlur::apply(std::uint8_t* data, int width, int height, int stride, double sigma) {
    // Written as !(sigma > 0.3) so NaN is turned away too.
    if (!(sigma > 0.3) || width <= 0 || height <= 0)
        return;
    // Three boxes of width w have variance 3 * (w^2 - 1) / 12 = sigma^2.
    int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (radius < 1)
        return;
    std::vector<std::uint8_t> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(data + std::size_t(y) * stride, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            boxPass(data + x, height, stride, radius, scratch);
    }
}

} // namespace lumora::gfx
