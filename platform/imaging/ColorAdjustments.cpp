#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerColorAdjustments(FilterRegistry&) {}

} // namespace lumora::imaging
