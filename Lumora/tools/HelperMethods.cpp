/*
 * Works out where a picture lands when it is scaled to cover a mask, then hands that placement and
 * both pictures to the cut-out compositor. The other two entry points both go through maskImage.
 */
#include "tools/HelperMethods.h"

#include "vision/CutOutCompositor.h"

#include <cmath>

namespace lumora {

std::optional<HelperMethods::Layout> HelperMethods::layout(gfx::Size pictureSize,
                                                           gfx::Size maskSize) {
    const double mw = maskSize.width, mh = maskSize.height;
    // Written as negated tests so that a NaN size fails as well; a 0.6-point mask truncates to 0
    // and yields nothing.
    if (!(std::trunc(mw) >= 1) || !(std::trunc(mh) >= 1))
        return std::nullopt;
    const double iw = pictureSize.width, ih = pictureSize.height;
    // The larger of the two ratios, so the picture covers the mask on both
    // axes; on a tie the width's ratio stands.
    double scale = mw / iw;
    if (ih * scale < mh)
        scale = mh / ih;
    Layout result;
    result.pixelWidth = int(std::trunc(mw));
    result.pixelHeight = int(std::trunc(mh));
    result.scale = scale;
    // Example: a 300×400 picture on a 600×600 mask gets scale 2, which stands because 800 ≥ 600,
    // and drawRect (0, -100, 600, 800), so 100 points are cropped at the top and at the bottom.
    result.drawRect = {(scale * iw - mw) * -0.5, (scale * ih - mh) * -0.5, scale * iw, scale * ih};
    result.clipRect = {0, 0, mw, mh};
    return result;
}

std::optional<gfx::Image> HelperMethods::maskImage(const gfx::Image& image,
                                                   const gfx::Image& withMaskImage) const {
    auto placement = layout(image.size(), withMaskImage.size());
    if (!placement)
        return std::nullopt;
    auto cutOut = vision::CutOutCompositor::compose(
        image, withMaskImage,
        {placement->pixelWidth, placement->pixelHeight, placement->drawRect, placement->clipRect});
    if (!cutOut)
        return std::nullopt;
    return cutOut.value();
}

std::optional<gfx::Image> HelperMethods::doImageMask(const gfx::Image& image,
                                                     const gfx::Image& mask) const {
    return maskImage(image, mask);
}

std::optional<gfx::Image> HelperMethods::maskImageWithMask(const gfx::Image& image) const {
    // The picture serves as its own mask.
    return maskImage(image, image);
}

} // namespace lumora
