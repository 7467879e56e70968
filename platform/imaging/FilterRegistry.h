#pragma once

// Internal to the imaging module.

#include "imaging/FilterDefinition.h"

#include <map>
#include <string>

namespace lumora::imaging {

// Every filter by name, built once on first use and read only after that.
class FilterRegistry {
public:
    static const FilterRegistry& shared();

    const FilterDefinition* find(const std::string& name) const;
    const std::map<std::string, FilterDefinition>& all() const { return definitions_; }

    void add(FilterDefinition definition);

private:
    std::map<std::string, FilterDefinition> definitions_;
};

// Each family file fills in its filters.
void registerColorAdjustments(FilterRegistry& registry);
void registerColorEffects(FilterRegistry& registry);
void registerPhotoEffects(FilterRegistry& registry);
void registerConvolutions(FilterRegistry& registry);
void registerStylize(FilterRegistry& registry);
void registerHalftoneScreens(FilterRegistry& registry);
void registerVignettes(FilterRegistry& registry);
void registerCompositing(FilterRegistry& registry);
void registerCrop(FilterRegistry& registry);

} // namespace lumora::imaging
