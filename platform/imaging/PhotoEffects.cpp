#include "imaging/FilterRegistry.h"

namespace lumora::imaging {

void registerPhotoEffects(FilterRegistry&) {}

} // namespace lumora::imaging
