/*
 * Finds a value by walking the referenced parameter table for the key and returning the value at
 * the same index. The typed getters then take that alternative with std::get, which throws
 * std::bad_variant_access when the stored type differs.
 */
#include "imaging/FilterRequest.h"

namespace lumora::imaging {

const ParameterValue& FilterRequest::value(const std::string& key) const {
    for (size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].key == key)
            return values_[i];
    }
    // Only our own filter functions ask, with keys of their own tables.
    std::abort();
}

double FilterRequest::scalar(const std::string& key) const {
    return std::get<double>(value(key));
}

const Vector& FilterRequest::vector(const std::string& key) const {
    return std::get<Vector>(value(key));
}

gfx::Color FilterRequest::color(const std::string& key) const {
    return std::get<gfx::Color>(value(key));
}

const FloatData& FilterRequest::data(const std::string& key) const {
    return std::get<FloatData>(value(key));
}

const Picture& FilterRequest::picture(const std::string& key) const {
    return std::get<Picture>(value(key));
}

gfx::Point FilterRequest::pixelPosition(const std::string& key) const {
    const Vector& position = vector(key);
    // Flips y against the bitmap height: on a 300-pixel-high input, a position of (10, 290)
    // becomes (10, 10).
    return {position.x(), double(height()) - position.y()};
}

} // namespace lumora::imaging
