/*
 * Builds the single registry on first call from each family's register function, then hands out
 * only a const reference to it.
 */
#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

const FilterRegistry& FilterRegistry::shared() {
    static const FilterRegistry registry = [] {
        FilterRegistry r;
        registerColorAdjustments(r);
        registerColorEffects(r);
        registerPhotoEffects(r);
        registerConvolutions(r);
        registerStylize(r);
        registerHalftoneScreens(r);
        registerVignettes(r);
        registerCompositing(r);
        registerCrop(r);
        return r;
    }();
    return registry;
}

const FilterDefinition* FilterRegistry::find(const std::string& name) const {
    auto it = definitions_.find(name);
    return it == definitions_.end() ? nullptr : &it->second;
}

void FilterRegistry::add(FilterDefinition definition) {
    std::string name = definition.name;
    // The name is copied before the definition is moved; a second add under the same name replaces
    // the first.
    definitions_.insert_or_assign(std::move(name), std::move(definition));
}

} // namespace lumora::imaging
