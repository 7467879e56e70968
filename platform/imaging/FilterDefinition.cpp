/*
 * Short builders for parameter table rows: each sets the key, the type and a default of that type.
 * Only scalarParameter sets a minimum and maximum; the others leave both at 0. A position defaults
 * to a two-component Vector, and an image to an empty Picture.
 */
#include "imaging/FilterDefinition.h"

#include "imaging/FilterKeys.h"

namespace lumora::imaging {

FilterParameter inputImageParameter() {
    return imageParameter(kInputImageKey);
}

FilterParameter scalarParameter(std::string key, double value, double minimum, double maximum) {
    return {std::move(key), ParameterType::Scalar, value, minimum, maximum};
}

FilterParameter positionParameter(std::string key, double x, double y) {
    return {std::move(key), ParameterType::Position, Vector{x, y}};
}

FilterParameter vectorParameter(std::string key, Vector value) {
    return {std::move(key), ParameterType::Vector, std::move(value)};
}

FilterParameter colorParameter(std::string key, gfx::Color value) {
    return {std::move(key), ParameterType::Color, value};
}

FilterParameter imageParameter(std::string key) {
    return {std::move(key), ParameterType::Image, Picture()};
}

} // namespace lumora::imaging
