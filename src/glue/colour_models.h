#pragma once

#include <array>
#include <cstdint>

namespace vx {

// Float colours are red, green, blue in nominal 0..1; hue is in turns (0 red, 1/3 green,
// 2/3 blue); saturation, lightness and luma are 0..1.
struct Rgb3 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};
struct Hsl {
  float h = 0.0f;
  float s = 0.0f;
  float l = 0.0f;
};
struct Hsy {
  float h = 0.0f;
  float s = 0.0f;
  float y = 0.0f;
};
struct HueSat {
  float h = 0.0f;
  float s = 0.0f;
};
struct Point2 {
  float x = 0.0f;
  float y = 0.0f;
};

// Three components on the 15-bit scale (0..32768): colour, or lightness and two opponents.
using Fixed3 = std::array<int32_t, 3>;

// Hue, saturation and lightness. Pure red has hue 1, not 0; HslToRgb treats 1 like 0.
Hsl RgbToHsl(float r, float g, float b);
Rgb3 HslToRgb(float h, float s, float l);

// The luma (0.28 red + 0.52 green + 0.2 blue) of the colour (h, s) at lightness 0.5.
float HueLuma(float h, float s);
// The lightness at which a colour whose half-lightness luma is d reaches the luma y.
float LightnessForLuma(float d, float y);
// The other way round: the luma of a colour with half-lightness luma d at lightness l.
float LumaForLightness(float d, float l);

// Hue, saturation and luma; inverse to each other inside the colour cube.
Hsy RgbToHsy(float r, float g, float b);
Rgb3 HsyToRgb(float h, float s, float y);

// Colour (0..32768 per component) to lightness-opponent (about 0..32760, opponent neutral
// near 16448) and back, by tetrahedral interpolation in labForward / labInverse. Components
// outside 0..32768 are limited to that range first.
Fixed3 ToLab(const Fixed3& c);
Fixed3 FromLab(const Fixed3& c);

// The colour wheel in polar form: hue is the angle in turns, saturation the radius.
Point2 HueSatToXY(float h, float s);
HueSat XYToHueSat(float x, float y);

}  // namespace vx
