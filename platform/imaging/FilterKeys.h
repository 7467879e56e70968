/*
 * Shared parameter key strings. Lookups compare keys by exact string equality, so a filter's table
 * row and its render function must use the same spelling to find each other.
 */
#pragma once

// The common parameter keys, as the filters' tables name them.
namespace lumora::imaging {

inline constexpr const char* kInputImageKey = "inputImage";
inline constexpr const char* kInputBackgroundImageKey = "inputBackgroundImage";
inline constexpr const char* kInputBrightnessKey = "inputBrightness";
inline constexpr const char* kInputContrastKey = "inputContrast";
inline constexpr const char* kInputSaturationKey = "inputSaturation";
inline constexpr const char* kInputRadiusKey = "inputRadius";
inline constexpr const char* kInputIntensityKey = "inputIntensity";
inline constexpr const char* kInputScaleKey = "inputScale";
// The halftone screens register this as a position and read it through
// FilterRequest::pixelPosition.
inline constexpr const char* kInputCenterKey = "inputCenter";
inline constexpr const char* kInputAngleKey = "inputAngle";
inline constexpr const char* kInputWidthKey = "inputWidth";
inline constexpr const char* kInputSharpnessKey = "inputSharpness";
inline constexpr const char* kInputColorKey = "inputColor";
inline constexpr const char* kInputNeutralKey = "inputNeutral";
inline constexpr const char* kInputTargetNeutralKey = "inputTargetNeutral";
// Crop reads this as x, y, width and height, with the origin at the bottom left.
inline constexpr const char* kInputRectangleKey = "inputRectangle";

} // namespace lumora::imaging
