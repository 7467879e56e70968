#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::vision {

// Lays the person of a video frame over a still background. The background
// is aspect-filled to the frame (scaled by the larger ratio, centred, the
// overflow cut equally from both sides) once per frame size; the person's
// probabilities, a square grid, are stretched over the frame. Safe to call
// from any thread, and frames compose side by side.
class BackdropCompositor {
public:
    // A pixel whose probability is below clearBelow shows only the
    // background, one from opaqueFrom on only the person; in between they
    // mix, which keeps the edge soft without a halo of half-kept background.
    static constexpr float clearBelow = 0.2f;
    static constexpr float opaqueFrom = 0.8f;

    explicit BackdropCompositor(gfx::Image background);

    // `frame` is an opaque picture; `probabilities` holds side x side cells,
    // row by row, each the chance that the person is there.
    [[nodiscard]] foundation::Result<gfx::Image>
    compose(const gfx::Image& frame, const std::vector<float>& probabilities, int side);

private:
    using Pixels = std::vector<std::uint8_t>;

    // Native B, G, R, A rows of exactly width x 4 bytes, shared with the
    // frames being composed: a frame of another size replaces it without
    // pulling it from under them.
    [[nodiscard]] foundation::Result<std::shared_ptr<const Pixels>> fittedBackground(int width,
                                                                                     int height);
    [[nodiscard]] foundation::Result<std::shared_ptr<const Pixels>> fit(int width,
                                                                        int height) const;

    const gfx::Image background_;
    // Only around the fitted background: frames compose side by side.
    std::mutex fittedMutex_;
    int fittedWidth_ = 0;
    int fittedHeight_ = 0;
    std::shared_ptr<const Pixels> fitted_;
};

} // namespace lumora::vision
