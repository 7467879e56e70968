// The photo-effect presets: each one a saturation, a colour cast and a tone
// curve, built once into tables and applied exactly.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

namespace lumora::imaging {

namespace {

struct PhotoEffect {
    const char* name;
    float saturation; // 0 for the black-and-white presets
    Rgb cast;         // gains per channel: warm or cool
    float contrast;   // S-curve strength; negative flattens
    float gamma;      // below 1 brightens the mid-tones
    float black;      // where black lands (a lifted, faded black)
    float white;      // where white lands
};

// Why these numbers: Fade washes colour out and lifts the blacks; Instant
// is desaturated and warm; Process is cool with less contrast; Transfer is
// warm and brighter; Mono is grey with low contrast; Tonal is grey as it
// was; Noir is grey with hard contrast.
constexpr PhotoEffect kPresets[] = {
    {"CIPhotoEffectFade", 0.55f, {1.00f, 0.99f, 0.95f}, -0.15f, 0.95f, 0.14f, 0.92f},
    {"CIPhotoEffectInstant", 0.70f, {1.06f, 1.00f, 0.86f}, 0.05f, 0.95f, 0.06f, 0.97f},
    {"CIPhotoEffectProcess", 0.85f, {0.90f, 1.00f, 1.10f}, -0.20f, 1.00f, 0.07f, 0.95f},
    {"CIPhotoEffectTransfer", 1.15f, {1.10f, 1.02f, 0.86f}, 0.10f, 0.85f, 0.02f, 1.00f},
    {"CIPhotoEffectMono", 0.0f, {1, 1, 1}, -0.25f, 1.00f, 0.08f, 0.95f},
    {"CIPhotoEffectTonal", 0.0f, {1, 1, 1}, 0.0f, 1.00f, 0.0f, 1.0f},
    {"CIPhotoEffectNoir", 0.0f, {1, 1, 1}, 0.75f, 1.10f, 0.0f, 1.0f},
};

float toneCurve(const PhotoEffect& effect, float v) {
    v = clamp01(v + 2 * effect.contrast * (smoothstep(0, 1, v) - v));
    v = std::pow(v, effect.gamma);
    return effect.black + (effect.white - effect.black) * v;
}

gfx::Image applyPreset(const PhotoEffect& effect, const FilterRequest& request) {
    ColorMatrix matrix = saturationMatrix(effect.saturation);
    for (int column = 0; column < 3; ++column) {
        matrix[size_t(column)] *= effect.cast.r;
        matrix[size_t(3 + column)] *= effect.cast.g;
        matrix[size_t(6 + column)] *= effect.cast.b;
    }
    ChannelLut curve = makeLut([&](float v) { return toneCurve(effect, v); });
    auto throughCurve = [&](float v) { return curve[toByte(v)] / 255.0f; };
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        Rgb m = multiply(matrix, c);
        return Rgb{throughCurve(m.r), throughCurve(m.g), throughCurve(m.b)};
    });
}

} // namespace

void registerPhotoEffects(FilterRegistry& registry) {
    for (const PhotoEffect& effect : kPresets) {
        registry.add(
            {effect.name, {inputImageParameter()}, [&effect](const FilterRequest& request) {
                 return applyPreset(effect, request);
             }});
    }
}

} // namespace lumora::imaging
