#include "editor/HueFilter.h"

#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "imaging/Picture.h"

#include <numbers>

namespace lumora {

std::optional<gfx::Image> HueFilter::apply(const std::vector<gfx::Image>& pictures) const {
    if (pictures.empty() || pictures.front().isEmpty())
        return std::nullopt;
    const gfx::Image& picture = pictures.front();
    auto filter = imaging::Filter::make("CIHueAdjust");
    if (!filter)
        return std::nullopt;
    filter->setInputImage(imaging::Picture::fromImage(picture));
    if (!filter->setValue(imaging::kInputAngleKey, double(hue_) * std::numbers::pi / 180))
        return std::nullopt;
    auto output = filter->outputImage();
    if (!output)
        return std::nullopt;
    auto rendered = imaging::Context{}.render(*output);
    if (!rendered)
        return std::nullopt;
    return rendered->withScale(picture.scale(), picture.orientation());
}

} // namespace lumora
