// The adjustments of a still picture: colour controls, hue rotation and
// white balance.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

#include <numbers>

namespace lumora::imaging {

namespace {

// Saturation around the grey, then brightness added, then contrast around
// mid grey.
gfx::Image colorControls(const FilterRequest& request) {
    ColorMatrix saturate = saturationMatrix(float(request.scalar(kInputSaturationKey)));
    float brightness = float(request.scalar(kInputBrightnessKey));
    float contrast = float(request.scalar(kInputContrastKey));
    auto tone = [&](float v) { return (v + brightness - 0.5f) * contrast + 0.5f; };
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        Rgb s = multiply(saturate, c);
        return Rgb{tone(s.r), tone(s.g), tone(s.b)};
    });
}

// A rotation of the hue that keeps the luminance.
gfx::Image hueAdjust(const FilterRequest& request) {
    float angle = float(request.scalar(kInputAngleKey));
    if (angle == 0)
        return request.input();
    float c = std::cos(angle), s = std::sin(angle);
    const ColorMatrix rotate = {0.213f + 0.787f * c - 0.213f * s, 0.715f - 0.715f * c - 0.715f * s,
                                0.072f - 0.072f * c + 0.928f * s, 0.213f - 0.213f * c + 0.143f * s,
                                0.715f + 0.285f * c + 0.140f * s, 0.072f - 0.072f * c - 0.283f * s,
                                0.213f - 0.213f * c - 0.787f * s, 0.715f - 0.715f * c + 0.715f * s,
                                0.072f + 0.928f * c + 0.072f * s};
    return mapColors(request.input(), request.settings().threadCount,
                     [&](Rgb color) { return multiply(rotate, color); });
}

struct WhitePoint {
    double r, g, b;
};

// The colour of a black body at the temperature (kelvin), each channel 0...1.
WhitePoint whiteOf(double kelvin) {
    double t = std::clamp(kelvin, 1000.0, 40000.0) / 100;
    double r = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
    double g = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661
                       : 288.1221695283 * std::pow(t - 60, -0.0755148492);
    double b = t >= 66 ? 255 : (t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307);
    auto channel = [](double v) { return std::clamp(v, 1.0, 255.0) / 255; };
    return {channel(r), channel(g), channel(b)};
}

// Light seen as the neutral (temperature, tint) is shown as the target
// neutral would be: a warmer neutral than the target warms the picture.
// Gains are scaled to keep the brightness; equal neutrals change nothing.
gfx::Image temperatureAndTint(const FilterRequest& request) {
    const Vector& neutral = request.vector(kInputNeutralKey);
    const Vector& target = request.vector(kInputTargetNeutralKey);
    if (neutral == target)
        return request.input();
    WhitePoint from = whiteOf(neutral.x()), to = whiteOf(target.x());
    double r = to.r / from.r, g = to.g / from.g, b = to.b / from.b;
    g *= std::exp((neutral.y() - target.y()) / 150);
    double norm = 0.299 * r + 0.587 * g + 0.114 * b;
    auto gain = [](double k) { return makeLut([k](float v) { return float(v * k); }); };
    return applyChannelLuts(request.input(), request.settings().threadCount, gain(r / norm),
                            gain(g / norm), gain(b / norm));
}

} // namespace

void registerColorAdjustments(FilterRegistry& registry) {
    registry.add({"CIColorControls",
                  {inputImageParameter(), scalarParameter(kInputSaturationKey, 1, 0, 2),
                   scalarParameter(kInputBrightnessKey, 0, -1, 1),
                   scalarParameter(kInputContrastKey, 1, 0.25, 4)},
                  colorControls});
    registry.add({"CIHueAdjust",
                  {inputImageParameter(),
                   scalarParameter(kInputAngleKey, 0, -std::numbers::pi, std::numbers::pi)},
                  hueAdjust});
    registry.add({"CITemperatureAndTint",
                  {inputImageParameter(), vectorParameter(kInputNeutralKey, {6500, 0}),
                   vectorParameter(kInputTargetNeutralKey, {6500, 0})},
                  temperatureAndTint});
}

} // namespace lumora::imaging
