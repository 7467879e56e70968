#pragma once

#include "gfx/Color.h"
#include "gfx/Rect.h"

#include <string>

namespace lumora {

// A caption with the time span it shows.
class TextData {
public:
    std::string text;
    double fontSize = 40;
    gfx::Color textColor{1, 0, 0, 1};
    double showTime = 0;
    double endTime = 0;
    gfx::Rect textFrame{0, 0, 500, 500};
};

} // namespace lumora
