#pragma once

#include <string>

namespace lumora::foundation {

// The text of a system error code (an errno value) as the app reports it:
// the system's own words, and for a write that found no room, what that
// means to the person at the machine first ("the disk is full ...").
std::string systemErrorText(int code);

} // namespace lumora::foundation
