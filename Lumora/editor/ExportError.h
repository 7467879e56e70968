#pragma once

namespace lumora {

// Why a music-library song could not be copied.
enum class ExportError { unableToCreateExporter };

} // namespace lumora
