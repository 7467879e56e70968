#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora::gfx {
class Image;
} // namespace lumora::gfx

namespace lumora::imaging {
class Context;
class Filter;
} // namespace lumora::imaging

namespace lumora {

// The seven adjustments of the editor's still picture: the filter and the
// parameters each makes of a value, and the context it renders through.
// Each starts from the still picture, never from an earlier result, so a
// new value replaces the last adjustment instead of adding to it.
class StillAdjustments {
public:
    enum class Adjustment {
        Brightness,
        Contrast,
        Saturation,
        Hue,
        Sharpness,
        Temperature,
        Vignette
    };
    // Puts a result on screen, on the main queue; nothing when the hue
    // filter gave no picture.
    using Shown = std::function<void(const std::optional<gfx::Image>&)>;

    // The still picture and both contexts are the editor's own. `shown` is
    // not run once this object has gone.
    StillAdjustments(const gfx::Image& still, const imaging::Context& brightnessContext,
                     const imaging::Context& context, Shown shown);
    StillAdjustments(const StillAdjustments&) = delete;
    StillAdjustments& operator=(const StillAdjustments&) = delete;

    // The hue filter runs at once, the others render off the main queue.
    void apply(Adjustment adjustment, double value) const;
    // "CIColorControls" with one key: brightness, contrast or saturation.
    void applyColorControls(const std::string& key, double value) const;
    // Renders the filter and shows the result at the still picture's scale
    // and orientation. Results are shown in the order their renders finish;
    // a still picture without pixels, or a filter without output, shows
    // nothing.
    void show(const std::shared_ptr<imaging::Filter>& filter,
              const imaging::Context& context) const;

private:
    void applyHue(float value) const;

    const gfx::Image& still_;
    const imaging::Context& brightnessContext_;
    const imaging::Context& context_;
    Shown shown_;
    std::shared_ptr<char> lifetime_;
};

} // namespace lumora
