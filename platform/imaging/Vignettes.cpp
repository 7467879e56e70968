#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerVignettes(FilterRegistry&) {}

} // namespace lumora::imaging
