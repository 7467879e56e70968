#pragma once

#include "foundation/Error.h"

namespace lumora {

// Why a music-library song could not be copied.
enum class ExportError { unableToCreateExporter };

// The error a completion carries; its text is the case's name.
inline foundation::Error toError(ExportError error) {
    return foundation::Error{"ExportError", int(error), "unableToCreateExporter"};
}

} // namespace lumora
