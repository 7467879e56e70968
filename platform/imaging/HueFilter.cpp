/*
 * Turns the first picture's hue through the platform's hue filter: the picture is wrapped, the
 * angle in degrees is set in radians, and the output is rendered by a fresh Context; any failing
 * step yields nothing.
 */
#include "imaging/HueFilter.h"

#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "imaging/Picture.h"

#include <numbers>

namespace lumora::imaging {

std::optional<gfx::Image> HueFilter::apply(const std::vector<gfx::Image>& pictures) const {
    if (pictures.empty() || pictures.front().isEmpty())
        return std::nullopt;
    const gfx::Image& picture = pictures.front();
    auto filter = Filter::make("CIHueAdjust");
    if (!filter)
        return std::nullopt;
    filter->setInputImage(Picture::fromImage(picture));
    // A hue of 90 degrees becomes about 1.5708 radians.
    if (!filter->setValue(kInputAngleKey, double(hue_) * std::numbers::pi / 180))
        return std::nullopt;
    auto output = filter->outputImage();
    if (!output)
        return std::nullopt;
    auto rendered = Context{}.render(*output);
    if (!rendered)
        return std::nullopt;
    return rendered->withScale(picture.scale(), picture.orientation());
}

} // namespace lumora::imaging
