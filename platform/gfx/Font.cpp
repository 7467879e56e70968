/*
 * Creates fonts through the shared registry. named returns nothing for an empty name, a size that
 * is not finite and positive, or a name the registry cannot find. system always returns a font,
 * using 17 points when the size is unusable.
 */
#include "gfx/Font.h"

#include "gfx/FontRegistry.h"

#include <cmath>

namespace lumora::gfx {

std::optional<Font> Font::named(const std::string& postscriptName, double pointSize) {
    if (postscriptName.empty() || !std::isfinite(pointSize) || pointSize <= 0)
        return std::nullopt;
    auto face = FontRegistry::shared().face(postscriptName);
    if (!face)
        return std::nullopt;
    return Font(std::move(face), pointSize);
}

Font Font::system(double pointSize) {
    if (!std::isfinite(pointSize) || pointSize <= 0)
        pointSize = 17;
    return Font(FontRegistry::shared().systemFace(), pointSize);
}

} // namespace lumora::gfx
