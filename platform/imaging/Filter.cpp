/*
 * Pairs a registered definition, held by pointer, with this filter's own values, kept in the order
 * of the definition's parameter table so that one index serves both. make finds the definition in
 * the shared registry, and the constructor fills each slot with its default. outputImage packs the
 * definition pointer and a copy of the values into a lazy picture. When that picture is rendered,
 * it renders the source, wraps it in a FilterRequest and calls the definition's apply function.
 */
#include "imaging/Filter.h"

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/FilterRequest.h"

namespace lumora::imaging {

namespace {

// A position needs a Vector of at least two components, so {5} is refused for a centre, while any
// Vector, even an empty one, passes as a vector parameter.
bool accepts(ParameterType type, const ParameterValue& value) {
    switch (type) {
    case ParameterType::Image:
        return std::holds_alternative<Picture>(value);
    case ParameterType::Scalar:
        return std::holds_alternative<double>(value);
    case ParameterType::Position:
        return std::holds_alternative<Vector>(value) && std::get<Vector>(value).count() >= 2;
    case ParameterType::Vector:
        return std::holds_alternative<Vector>(value);
    case ParameterType::Color:
        return std::holds_alternative<gfx::Color>(value);
    case ParameterType::Data:
        return std::holds_alternative<FloatData>(value);
    }
    return false;
}

} // namespace

std::shared_ptr<Filter> Filter::make(const std::string& name) {
    const FilterDefinition* definition = FilterRegistry::shared().find(name);
    if (!definition)
        return nullptr;
    return std::make_shared<Filter>(*definition);
}

// The registry's map keeps its keys in order, so the names come out sorted.
std::vector<std::string> Filter::names() {
    std::vector<std::string> names;
    for (const auto& [name, definition] : FilterRegistry::shared().all())
        names.push_back(name);
    return names;
}

Filter::Filter(const FilterDefinition& definition) : definition_(&definition) {
    setDefaults();
}

const std::string& Filter::name() const {
    return definition_->name;
}

const std::vector<FilterParameter>& Filter::parameters() const {
    return definition_->parameters;
}

const FilterParameter* Filter::parameter(const std::string& key) const {
    auto index = indexOf(key);
    return index ? &definition_->parameters[*index] : nullptr;
}

void Filter::setDefaults() {
    values_.clear();
    for (const auto& parameter : definition_->parameters)
        values_.push_back(parameter.defaultValue);
}

// Both checks run before the move, so a failed call leaves the old value in place.
foundation::Result<void> Filter::setValue(const std::string& key, ParameterValue value) {
    auto index = indexOf(key);
    if (!index)
        return foundation::Error{"imaging", 2, name() + " has no parameter " + key};
    if (!accepts(definition_->parameters[*index].type, value))
        return foundation::Error{"imaging", 3, "wrong type of value for " + name() + "." + key};
    values_[*index] = std::move(value);
    return {};
}

const ParameterValue* Filter::value(const std::string& key) const {
    auto index = indexOf(key);
    return index ? &values_[*index] : nullptr;
}

// The result is dropped, so for a table without kInputImageKey this call would change nothing.
void Filter::setInputImage(Picture picture) {
    // Every filter's table holds the input picture.
    (void)setValue(kInputImageKey, std::move(picture));
}

std::optional<Picture> Filter::outputImage() const {
    const auto* input = value(kInputImageKey);
    if (!input || std::get<Picture>(*input).isEmpty())
        return std::nullopt;
    // The lazy picture holds its own copies of the picture, the definition pointer and the values,
    // so later setValue calls on this filter do not change it. The FilterRequest only references
    // the parameter table and values, and the lambda's copy outlives each request.
    Picture source = std::get<Picture>(*input);
    const FilterDefinition* definition = definition_;
    std::vector<ParameterValue> values = values_;
    int width = source.pixelWidth();
    int height = source.pixelHeight();
    if (definition->outputArea) {
        // For a crop whose area is 30 by 40 pixels of a 100 by 80 input, the output picture is 30
        // by 40; an empty area gives no picture at all.
        gfx::Rect area = definition->outputArea(gfx::Size{double(width), double(height)}, values);
        width = int(area.width());
        height = int(area.height());
        if (width <= 0 || height <= 0)
            return std::nullopt;
    }
    return Picture::lazy(width, height,
                         [definition, values, source](const RenderSettings& settings) {
                             gfx::Image pixels = source.render(settings);
                             if (pixels.isEmpty())
                                 return gfx::Image();
                             FilterRequest request(std::move(pixels), source.isClampedToExtent(),
                                                   definition->parameters, values, settings);
                             return definition->apply(request);
                         });
}

std::optional<size_t> Filter::indexOf(const std::string& key) const {
    const auto& parameters = definition_->parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].key == key)
            return i;
    }
    return std::nullopt;
}

} // namespace lumora::imaging
