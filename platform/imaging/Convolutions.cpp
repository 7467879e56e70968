#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerConvolutions(FilterRegistry&) {}

} // namespace lumora::imaging
