#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerHalftoneScreens(FilterRegistry&) {}

} // namespace lumora::imaging
