#pragma once

// Internal to the imaging module.

#include "gfx/Color.h"
#include "gfx/Image.h"
#include "gfx/Point.h"
#include "imaging/FilterParameter.h"
#include "imaging/Picture.h"

#include <string>
#include <vector>

namespace lumora::imaging {

// What one render of a filter sees: the input bitmap, whether it is
// clamped, the filter's values by key and the render's settings.
class FilterRequest {
public:
    FilterRequest(gfx::Image input, bool clamped, const std::vector<FilterParameter>& parameters,
                  const std::vector<ParameterValue>& values, const RenderSettings& settings)
        : input_(std::move(input)), clamped_(clamped), parameters_(parameters), values_(values),
          settings_(settings) {}

    const gfx::Image& input() const { return input_; }
    int width() const { return input_.pixelWidth(); }
    int height() const { return input_.pixelHeight(); }
    bool clamped() const { return clamped_; }
    const RenderSettings& settings() const { return settings_; }

    double scalar(const std::string& key) const;
    const Vector& vector(const std::string& key) const;
    gfx::Color color(const std::string& key) const;
    const FloatData& data(const std::string& key) const;
    const Picture& picture(const std::string& key) const;
    // A position parameter as a pixel position in the bitmap (origin top
    // left, y down). The filters' own coordinates have their origin at the
    // bottom left with y up; this is the one place that converts them.
    gfx::Point pixelPosition(const std::string& key) const;

private:
    const ParameterValue& value(const std::string& key) const;

    gfx::Image input_;
    bool clamped_;
    const std::vector<FilterParameter>& parameters_;
    const std::vector<ParameterValue>& values_;
    RenderSettings settings_;
};

} // namespace lumora::imaging
