#pragma once

#include "foundation/Error.h"

#include <optional>
#include <string>

namespace lumora::foundation {

// The debug log: one plain line on standard output per call, written whole
// even when several threads log at once.
void log(const std::string& line);

// An error's text form, or "nil" when there is none.
std::string describe(const std::optional<std::string>& error);
std::string describe(const std::optional<Error>& error);

} // namespace lumora::foundation
