// Colour effects that look at one pixel at a time: exact tables and
// matrices on straight colour.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

namespace lumora::imaging {

namespace {

// Alpha is dropped; each caller supplies its own weight.
Rgb rgbOf(const gfx::Color& c) {
    return {float(c.red), float(c.green), float(c.blue)};
}

gfx::Image colorInvert(const FilterRequest& request) {
    auto lut = makeLut([](float v) { return 1 - v; });
    return applyChannelLuts(request.input(), request.settings().threadCount, lut, lut, lut);
}

gfx::Image sepiaTone(const FilterRequest& request) {
    float intensity = float(request.scalar(kInputIntensityKey));
    // Rows of the matrix give the new red, green and blue from the old ones.
    const ColorMatrix sepia = {0.393f, 0.769f, 0.189f, 0.349f, 0.686f,
                               0.168f, 0.272f, 0.534f, 0.131f};
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        Rgb s = multiply(sepia, c);
        // At intensity 0 the colour is unchanged; at 1 it is the full sepia colour.
        return Rgb{mix(c.r, s.r, intensity), mix(c.g, s.g, intensity), mix(c.b, s.b, intensity)};
    });
}

// Black stays black and white stays white; mid grey becomes the colour.
float tintChannel(float grey, float color) {
    // With colour 0.6: grey 0.25 gives 2 × 0.25 × 0.6 = 0.3, grey 0.75 gives 1 − 2 × 0.25 × 0.4 =
    // 0.8, and both branches give 0.6 at grey 0.5, so the curve has no jump.
    return grey < 0.5f ? 2 * grey * color : 1 - 2 * (1 - grey) * (1 - color);
}

gfx::Image colorMonochrome(const FilterRequest& request) {
    Rgb tint = rgbOf(request.color(kInputColorKey));
    float intensity = float(request.scalar(kInputIntensityKey));
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        float l = luminance(c);
        Rgb m{tintChannel(l, tint.r), tintChannel(l, tint.g), tintChannel(l, tint.b)};
        return Rgb{mix(c.r, m.r, intensity), mix(c.g, m.g, intensity), mix(c.b, m.b, intensity)};
    });
}

gfx::Image falseColor(const FilterRequest& request) {
    // These literal keys must match the names registered for this filter below.
    Rgb dark = rgbOf(request.color("inputColor0"));
    Rgb light = rgbOf(request.color("inputColor1"));
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        float l = luminance(c);
        // Luminance 0 takes the dark colour and luminance 1 the light one.
        return Rgb{mix(dark.r, light.r, l), mix(dark.g, light.g, l), mix(dark.b, light.b, l)};
    });
}

gfx::Image maximumComponent(const FilterRequest& request) {
    return mapColors(request.input(), request.settings().threadCount, [](Rgb c) {
        // The grey level is the largest channel, so pure red becomes white and any saturated
        // colour turns bright.
        float v = std::max({c.r, c.g, c.b});
        return Rgb{v, v, v};
    });
}

gfx::Image minimumComponent(const FilterRequest& request) {
    return mapColors(request.input(), request.settings().threadCount, [](Rgb c) {
        float v = std::min({c.r, c.g, c.b});
        return Rgb{v, v, v};
    });
}

// White whose coverage is the source's grey level. Shown over nothing (a
// video frame) it reads as the grey mask itself.
gfx::Image maskToAlpha(const FilterRequest& request) {
    return mapPixels(request.input(), request.settings().threadCount,
                     [](int, int, const std::uint8_t* src, std::uint8_t* dst) {
                         // The straight luminance is scaled by the source's coverage: luminance
                         // 0.5 at alpha 255 gives about 128, and a fully transparent pixel gives
                         // 0.
                         std::uint8_t a =
                             toByte(luminance(readStraight(src)) * src[gfx::kA] / 255.0f);
                         // Writing the same value to all four channels gives premultiplied white
                         // at that coverage.
                         dst[gfx::kA] = dst[gfx::kR] = dst[gfx::kG] = dst[gfx::kB] = a;
                     });
}

gfx::Image srgbToneCurveToLinear(const FilterRequest& request) {
    // The piecewise sRGB decoding curve: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214, while
    // values up to 0.04045 are only divided by 12.92.
    auto lut = makeLut(
        [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); });
    return applyChannelLuts(request.input(), request.settings().threadCount, lut, lut, lut);
}

struct SpotRule {
    Rgb center, replacement;
    float closeness, contrast;
};

// Colours near a centre colour take its replacement; the contrast sets how
// hard the edge of the closeness range is.
gfx::Image spotColor(const FilterRequest& request) {
    std::array<SpotRule, 3> rules;
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        // Keys are built from the rule number, as inputCenterColor1 to inputCenterColor3, and must
        // match the registered names.
        rules[size_t(i)] = {rgbOf(request.color("inputCenterColor" + n)),
                            rgbOf(request.color("inputReplacementColor" + n)),
                            float(request.scalar("inputCloseness" + n)),
                            float(request.scalar("inputContrast" + n))};
    }
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        Rgb out = c;
        for (const auto& rule : rules) {
            // Distance is always measured from the original colour, but each rule blends into the
            // result of the rules before it, so a later matching rule wins.
            float dr = c.r - rule.center.r, dg = c.g - rule.center.g, db = c.b - rule.center.b;
            float distance = std::sqrt(dr * dr + dg * dg + db * db);
            // The soft edge is closeness × (1 − contrast), floored at 0.01. With closeness 0.22
            // and contrast 0.98 it is 0.0044, raised to 0.01, so the weight falls from 1 to 0
            // between distances 0.21 and 0.23.
            float soft = std::max(rule.closeness * (1 - rule.contrast), 0.01f);
            float weight = 1 - smoothstep(rule.closeness - soft, rule.closeness + soft, distance);
            out = {mix(out.r, rule.replacement.r, weight), mix(out.g, rule.replacement.g, weight),
                   mix(out.b, rule.replacement.b, weight)};
        }
        return out;
    });
}

FloatData identityCube(int dimension) {
    FloatData data;
    // Blue is the outer loop and red the inner one, so red varies fastest, matching the index used
    // by colorCube.
    for (int b = 0; b < dimension; ++b)
        for (int g = 0; g < dimension; ++g)
            for (int r = 0; r < dimension; ++r) {
                float d = float(dimension - 1);
                // Each entry maps a lattice point to its own colour, with alpha 1; dimension 2
                // gives 8 entries, 32 floats.
                data.insert(data.end(), {r / d, g / d, b / d, 1.0f});
            }
    return data;
}

// A 3D table of RGBA floats, red varying fastest; trilinear in between. A
// table of the wrong length leaves the picture as it is.
gfx::Image colorCube(const FilterRequest& request) {
    int n = int(request.scalar("inputCubeDimension"));
    const FloatData& cube = request.data("inputCubeData");
    // The table must hold exactly n³ RGBA floats; n = 2 needs 32.
    if (n < 2 || n > 64 || cube.size() != size_t(n) * size_t(n) * size_t(n) * 4)
        return request.input();
    auto at = [&](int r, int g, int b, int channel) {
        // The entry is ((b × n + g) × n + r) × 4 + channel, with red fastest.
        return cube[((size_t(b) * size_t(n) + size_t(g)) * size_t(n) + size_t(r)) * 4 +
                    size_t(channel)];
    };
    return mapColors(request.input(), request.settings().threadCount, [&](Rgb c) {
        float fr = c.r * float(n - 1), fg = c.g * float(n - 1), fb = c.b * float(n - 1);
        // The lower lattice index is capped at n − 2 so that index + 1 stays inside the table. For
        // c.r = 1, fr is n − 1, r0 is n − 2 and tr is 1, which picks the last entry exactly.
        int r0 = std::min(int(fr), n - 2), g0 = std::min(int(fg), n - 2),
            b0 = std::min(int(fb), n - 2);
        float tr = fr - float(r0), tg = fg - float(g0), tb = fb - float(b0);
        float out[3];
        // Only the first three floats of each entry are read; the table's alpha is ignored.
        for (int ch = 0; ch < 3; ++ch) {
            float c00 = mix(at(r0, g0, b0, ch), at(r0 + 1, g0, b0, ch), tr);
            float c10 = mix(at(r0, g0 + 1, b0, ch), at(r0 + 1, g0 + 1, b0, ch), tr);
            float c01 = mix(at(r0, g0, b0 + 1, ch), at(r0 + 1, g0, b0 + 1, ch), tr);
            float c11 = mix(at(r0, g0 + 1, b0 + 1, ch), at(r0 + 1, g0 + 1, b0 + 1, ch), tr);
            // Red is blended first, then green, then blue: trilinear interpolation over the eight
            // corners.
            out[ch] = mix(mix(c00, c10, tg), mix(c01, c11, tg), tb);
        }
        return Rgb{out[0], out[1], out[2]};
    });
}

} // namespace

void registerColorEffects(FilterRegistry& registry) {
    registry.add({"CIColorInvert", {inputImageParameter()}, colorInvert});
    registry.add({"CISepiaTone",
                  {inputImageParameter(), scalarParameter(kInputIntensityKey, 1.0, 0, 1)},
                  sepiaTone});
    registry.add({"CIColorMonochrome",
                  {inputImageParameter(), colorParameter(kInputColorKey, {0.6, 0.45, 0.3, 1}),
                   scalarParameter(kInputIntensityKey, 1.0, 0, 1)},
                  colorMonochrome});
    registry.add({"CIFalseColor",
                  {inputImageParameter(), colorParameter("inputColor0", {0.3, 0.0, 0.0, 1}),
                   colorParameter("inputColor1", {1.0, 0.9, 0.8, 1})},
                  falseColor});
    registry.add({"CIMaximumComponent", {inputImageParameter()}, maximumComponent});
    registry.add({"CIMinimumComponent", {inputImageParameter()}, minimumComponent});
    registry.add({"CIMaskToAlpha", {inputImageParameter()}, maskToAlpha});
    // Every filter is registered with the input image first, then its own parameters under the
    // keys its function reads.
    registry.add({"CISRGBToneCurveToLinear", {inputImageParameter()}, srgbToneCurveToLinear});
    // Warm skin-like tones by default, as the filter is usually shown.
    registry.add(
        {"CISpotColor",
         {inputImageParameter(), colorParameter("inputCenterColor1", {0.0784, 0.0627, 0.0706, 1}),
          colorParameter("inputReplacementColor1", {0.4392, 0.1922, 0.1961, 1}),
          scalarParameter("inputCloseness1", 0.22, 0, 0.5),
          scalarParameter("inputContrast1", 0.98, 0, 1),
          colorParameter("inputCenterColor2", {0.5255, 0.3059, 0.3451, 1}),
          colorParameter("inputReplacementColor2", {0.9137, 0.5608, 0.5059, 1}),
          scalarParameter("inputCloseness2", 0.15, 0, 0.5),
          scalarParameter("inputContrast2", 0.98, 0, 1),
          colorParameter("inputCenterColor3", {0.9216, 0.4549, 0.3333, 1}),
          colorParameter("inputReplacementColor3", {0.9098, 0.7529, 0.6078, 1}),
          scalarParameter("inputCloseness3", 0.5, 0, 0.5),
          scalarParameter("inputContrast3", 0.99, 0, 1)},
         spotColor});
    // The default table is the identity, so the filter alone changes nothing.
    registry.add({"CIColorCube",
                  {inputImageParameter(),
                   scalarParameter("inputCubeDimension", 2, 2, 64),
                   {"inputCubeData", ParameterType::Data, identityCube(2)}},
                  colorCube});
}

} // namespace lumora::imaging
