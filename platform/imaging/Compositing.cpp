#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerCompositing(FilterRegistry&) {}

} // namespace lumora::imaging
