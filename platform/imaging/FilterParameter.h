#pragma once

#include "gfx/Color.h"
#include "gfx/Point.h"
#include "gfx/Rect.h"
#include "imaging/Picture.h"

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace lumora::imaging {

// A vector parameter: a point, a rectangle (x, y, width, height), a
// temperature and tint pair...
class Vector {
public:
    Vector() = default;
    Vector(std::initializer_list<double> components) : components_(components) {}
    explicit Vector(gfx::Point point) : components_{point.x, point.y} {}
    explicit Vector(const gfx::Rect& rect)
        : components_{rect.x(), rect.y(), rect.width(), rect.height()} {}

    int count() const { return int(components_.size()); }
    // Missing components read as 0.
    double at(int index) const {
        return index >= 0 && index < count() ? components_[size_t(index)] : 0;
    }
    double x() const { return at(0); }
    double y() const { return at(1); }
    double z() const { return at(2); }
    double w() const { return at(3); }

    friend bool operator==(const Vector&, const Vector&) = default;

private:
    std::vector<double> components_;
};

// Raw table data, such as a colour cube's RGBA floats.
using FloatData = std::vector<float>;

using ParameterValue = std::variant<double, Vector, gfx::Color, Picture, FloatData>;

enum class ParameterType {
    Image,    // a Picture
    Scalar,   // a double, within [minimum, maximum]
    Position, // a Vector (x, y) in the filter's coordinates: pixels, origin bottom left
    Vector,   // any other Vector
    Color,    // a gfx::Color
    Data,     // FloatData
};

// One row of a filter's parameter table.
struct FilterParameter {
    std::string key;
    ParameterType type = ParameterType::Scalar;
    ParameterValue defaultValue;
    // The slider range of a scalar; values outside it are still accepted.
    double minimum = 0;
    double maximum = 0;
};

} // namespace lumora::imaging
