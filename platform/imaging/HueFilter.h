#pragma once

#include "gfx/Image.h"

#include <optional>
#include <vector>

namespace lumora::imaging {

// Turns every colour's hue by an angle in degrees, synchronously: the
// platform's GPU-style hue filter, run on the CPU.
class HueFilter {
public:
    explicit HueFilter(float hue) : hue_(hue) {}

    float hue() const { return hue_; }
    void setHue(float hue) { hue_ = hue; }

    // The first picture of the list so turned; nothing when the list is
    // empty or the picture has no pixels.
    std::optional<gfx::Image> apply(const std::vector<gfx::Image>& pictures) const;

private:
    float hue_;
};

} // namespace lumora::imaging
