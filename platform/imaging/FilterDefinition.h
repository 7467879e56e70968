#pragma once

// Internal to the imaging module.

#include "gfx/Image.h"
#include "imaging/FilterParameter.h"
#include "imaging/FilterRequest.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora::imaging {

// One registered filter: its name, its parameter table (the input picture
// first) and the function that renders it. The function gets the input
// picture already rendered and returns a bitmap of the output's size: the
// input's, unless outputArea says which part of the input (pixels, origin
// top left) the output covers.
struct FilterDefinition {
    std::string name;
    std::vector<FilterParameter> parameters;
    std::function<gfx::Image(const FilterRequest&)> apply;
    std::function<gfx::Rect(gfx::Size inputSize, const std::vector<ParameterValue>& values)>
        outputArea = {};
};

// Table rows, short to write.
FilterParameter inputImageParameter();
FilterParameter scalarParameter(std::string key, double value, double minimum, double maximum);
FilterParameter positionParameter(std::string key, double x, double y);
FilterParameter vectorParameter(std::string key, Vector value);
FilterParameter colorParameter(std::string key, gfx::Color value);
FilterParameter imageParameter(std::string key);

} // namespace lumora::imaging
