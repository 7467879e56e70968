#pragma once

#include "foundation/Error.h"
#include "imaging/FilterParameter.h"
#include "imaging/Picture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::imaging {

struct FilterDefinition;

// An image filter made by name: its parameter table holds every key with
// its type and default; set the input picture (and any other value), then
// take the output picture and render it with a Context.
//
// A filter object is not shared between threads that use it at the same
// time: make one per concurrent request (making one is cheap). The output
// picture copies the values it was made with, so it stays valid and
// unchanged when the filter is changed or destroyed.
class Filter {
public:
    // Every parameter at its default; nullptr when no filter has that name.
    static std::shared_ptr<Filter> make(const std::string& name);
    // The names make() knows, sorted.
    static std::vector<std::string> names();

    const std::string& name() const;
    const std::vector<FilterParameter>& parameters() const;
    const FilterParameter* parameter(const std::string& key) const;

    // Every parameter back to its default (the input picture is cleared).
    void setDefaults();
    // Fails for a key the filter does not have or a value of another type;
    // a scalar key also takes an integer.
    [[nodiscard]] foundation::Result<void> setValue(const std::string& key, ParameterValue value);
    [[nodiscard]] foundation::Result<void> setValue(const std::string& key, double value) {
        return setValue(key, ParameterValue(value));
    }
    [[nodiscard]] foundation::Result<void> setValue(const std::string& key, int value) {
        return setValue(key, ParameterValue(double(value)));
    }
    // nullptr for a key the filter does not have.
    const ParameterValue* value(const std::string& key) const;

    void setInputImage(Picture picture);
    // Nothing while the input picture is empty.
    std::optional<Picture> outputImage() const;

    explicit Filter(const FilterDefinition& definition);

private:
    std::optional<size_t> indexOf(const std::string& key) const;

    const FilterDefinition* definition_;
    std::vector<ParameterValue> values_;
};

} // namespace lumora::imaging
