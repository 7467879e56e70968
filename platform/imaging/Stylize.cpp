#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerStylize(FilterRegistry&) {}

} // namespace lumora::imaging
