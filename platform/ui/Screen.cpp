/*
 * Holds one process-wide screen, built on first call; reset restores the defaults.
 */
#include "ui/Screen.h"

namespace lumora::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::reset() {
    size_ = {390, 844};
    scale_ = 2;
}

} // namespace lumora::ui
