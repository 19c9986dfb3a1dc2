#include "glue/colour_models.h"

#include <algorithm>
#include <cmath>

#include "glue/lab_tables.h"
#include "maths/maths.h"

namespace vx {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// Truncates toward zero; NaN gives 0 and values beyond the int32 range saturate.
int32_t Truncate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

Hsl RgbToHsl(float r, float g, float b) {
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float l = (max + min) / 2.0f;
  if (l <= 0.0f) return Hsl{0.0f, 0.0f, l};
  const float chroma = max - min;
  if (!(chroma > 0.0f)) return Hsl{0.0f, 0.0f, l};
  const float s = l <= 0.5f ? chroma / (max + min) : chroma / (2.0f - max - min);
  const float rr = (max - r) / chroma;
  const float gg = (max - g) / chroma;
  const float bb = (max - b) / chroma;
  float sector;
  if (r == max) {
    sector = g != min ? 1.0f - gg : 5.0f + bb;
  } else if (g == max) {
    sector = b != min ? 3.0f - bb : 1.0f + rr;
  } else {
    sector = r != min ? 5.0f - rr : 3.0f + gg;
  }
  return Hsl{sector / 6.0f, s, l};
}

Rgb3 HslToRgb(float h, float s, float l) {
  const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  if (!(v > 0.0f)) return Rgb3{0.0f, 0.0f, 0.0f};
  const float m = 2.0f * l - v;
  const float h6 = 6.0f * h;
  const int32_t sector = Truncate(h6);
  const float f = h6 - static_cast<float>(sector);
  const float q = ((v - m) / v) * v * f;
  const float up = m + q;
  const float down = v - q;
  switch (sector) {
    case 1: return Rgb3{down, v, m};
    case 2: return Rgb3{m, v, up};
    case 3: return Rgb3{m, down, v};
    case 4: return Rgb3{up, m, v};
    case 0: return Rgb3{v, up, m};
    default: break;
  }
  if (sector == 5 || sector < 0) return Rgb3{v, m, down};
  return Rgb3{v, up, m};  // 6 or more: hue 1 behaves as hue 0
}

float HueLuma(float h, float s) {
  if ((s + 1.0f) / 2.0f <= 0.0f) return 0.0f;
  const Rgb3 c = HslToRgb(h, s, 0.5f);
  return 0.28f * c.r + 0.52f * c.g + 0.2f * c.b;
}

float LightnessForLuma(float d, float y) {
  d = std::clamp(d, 0.0f, 1.0f);
  if (y >= 1.0f) return 1.0f;
  if (y <= 0.0f) return 0.0f;
  if (y > d) return 0.5f + 0.5f * (y - d) / (1.0f - d);
  return 0.5f * y / d;
}

float LumaForLightness(float d, float l) {
  if (l > 0.5f) return (l - 0.5f) * 2.0f * (1.0f - d) + d;
  return 2.0f * l * d;
}

Hsy RgbToHsy(float r, float g, float b) {
  const Hsl c = RgbToHsl(r, g, b);
  const float d = HueLuma(c.h, c.s);
  return Hsy{c.h, c.s, LumaForLightness(d, c.l)};
}

Rgb3 HsyToRgb(float h, float s, float y) {
  return HslToRgb(h, s, LightnessForLuma(HueLuma(h, s), y));
}

namespace {

// Tetrahedral interpolation in a 16 x 16 x 16 table sampled every 32768/15 of the inputs.
Fixed3 Interpolate(const uint8_t (&table)[kLabEntries][3], const Fixed3& c) {
  constexpr float kStep = 2184.5334f;
  constexpr int32_t kStride[3] = {1, kLabGrid, kLabGrid * kLabGrid};
  int32_t index[3];
  int32_t frac[3];
  for (int n = 0; n < 3; ++n) {
    const float v = static_cast<float>(std::clamp(c[n], 0, 32768));
    index[n] = std::min(15, static_cast<int32_t>(v / kStep));
    frac[n] = static_cast<int32_t>(v - static_cast<float>(index[n]) * kStep);
  }
  // o[0] has the smallest fraction, o[2] the largest.
  int o[3] = {0, 1, 2};
  if (frac[o[0]] > frac[o[1]]) std::swap(o[0], o[1]);
  if (frac[o[1]] > frac[o[2]]) std::swap(o[1], o[2]);
  if (frac[o[0]] > frac[o[1]]) std::swap(o[0], o[1]);

  int32_t at[3] = {index[0], index[1], index[2]};
  auto entry = [&] { return at[0] * kStride[0] + at[1] * kStride[1] + at[2] * kStride[2]; };
  auto advance = [&](int axis) { at[axis] = std::min(kLabGrid - 1, at[axis] + 1); };
  int32_t p[4];
  p[0] = entry();
  advance(o[2]);
  p[1] = entry();
  advance(o[1]);
  p[2] = entry();
  advance(o[0]);
  p[3] = entry();

  const int32_t w[4] = {static_cast<int32_t>(kStep - static_cast<float>(frac[o[2]])),
                        frac[o[2]] - frac[o[1]], frac[o[1]] - frac[o[0]], frac[o[0]]};
  Fixed3 out{};
  for (int n = 0; n < 3; ++n) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += w[k] * table[p[k]][n];
    out[n] = sum / 17;
  }
  return out;
}

}  // namespace

Fixed3 ToLab(const Fixed3& c) { return Interpolate(labForward, c); }

Fixed3 FromLab(const Fixed3& c) { return Interpolate(labInverse, c); }

Point2 HueSatToXY(float h, float s) {
  const float angle = kTwoPi * h;
  return Point2{s * Cosf(angle), s * Sinf(angle)};
}

HueSat XYToHueSat(float x, float y) {
  float angle;
  if (y == 0.0f && x <= 0.0f) {
    angle = kPi;
  } else {
    angle = Atan2f(y, x);
    if (angle < 0.0f) angle += kTwoPi;
    if (angle >= kTwoPi) angle -= kTwoPi;
  }
  return HueSat{angle / kTwoPi, std::sqrt(x * x + y * y)};
}

}  // namespace vx
