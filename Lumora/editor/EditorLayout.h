#pragma once

namespace lumora {

// The editor screen's measures that more than one of its parts lays out or
// slides by, in points and seconds. Each is written here only, so the parts
// cannot drift apart.
struct EditorLayout {
    // The top bar holds Back, Done and Share; the preview starts under it,
    // the text entry covers it with a bar of its own, and the preview's
    // controls must stay below it.
    static constexpr double topBarHeight = 76;

    // How far below its shown place a hidden panel hangs, from the start
    // and after each of its buttons. The text-adjust panel hides further
    // down than the others.
    static constexpr double panelHiddenOffset = 300;
    static constexpr double textAdjustHiddenOffset = 400;

    // Panels slide in slowly and most slide out quickly.
    static constexpr double slowSlide = 0.5;
    static constexpr double quickSlide = 0.2;
};

} // namespace lumora
