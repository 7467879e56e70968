#pragma once

#include "gfx/Rect.h"

namespace lumora::ui {

// The display the app lays itself out for: a portrait phone-sized screen of
// 390 by 844 points at scale 2 unless a test or the host says otherwise.
// Every screen reads its size and scale from here.
class Screen {
public:
    static Screen& main();

    gfx::Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    double scale() const { return scale_; }
    void setSize(gfx::Size size) { size_ = size; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }
    // Back to 390 by 844 at scale 2.
    void reset();

private:
    Screen() = default;

    gfx::Size size_{390, 844};
    double scale_ = 2;
};

} // namespace lumora::ui
