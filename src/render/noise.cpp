#include "render/noise.h"

#include <cmath>

namespace vx {

namespace {

// A lattice position: the floor of v as a float and the low bits of its integer value. For
// |v| < 2^31 this equals std::floor without the library call; further out (and for NaN) the
// integer is 0, so far-out coordinates never convert out of range.
struct Lattice {
  float floor;
  int32_t index;
};

inline Lattice FloorOf(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) {
    int32_t i = static_cast<int32_t>(v);
    float f = static_cast<float>(i);
    if (f > v) {
      f -= 1.0f;
      i -= 1;
    }
    return {f, i};
  }
  return {std::floor(v), 0};
}

// Integer part of v toward zero for |v| < 2^31, else 0 (also for NaN).
inline int32_t TruncToInt(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) return static_cast<int32_t>(v);
  return 0;
}

}  // namespace

float ValueNoise(const NoiseTables& t, float x, float y) {
  const float xs = x + 4096.0f;
  const float ys = y + 4096.0f;
  const int32_t ix = TruncToInt(xs) & 255;
  const int32_t iy = TruncToInt(ys) & 255;
  const int32_t ix1 = (ix + 1) & 255;
  const int32_t iy1 = (iy + 1) & 255;
  const float fx = xs - FloorOf(xs).floor;
  const float fy = ys - FloorOf(ys).floor;
  const float c00 = t.uniform[t.lattice[t.lattice[ix] + iy]];
  const float c10 = t.uniform[t.lattice[t.lattice[ix1] + iy]];
  const float c01 = t.uniform[t.lattice[t.lattice[ix] + iy1]];
  const float c11 = t.uniform[t.lattice[t.lattice[ix1] + iy1]];
  const float a = c00 + (c10 - c00) * fx;
  const float b = c01 + (c11 - c01) * fx;
  return a + (b - a) * fy;
}

float GradientNoise(const NoiseTables& t, float x, float y) {
  const Lattice lx = FloorOf(x);
  const Lattice ly = FloorOf(y);
  const int32_t ix = lx.index & 255;
  const int32_t iy = ly.index & 255;
  const float fx = x - lx.floor;
  const float fy = y - ly.floor;
  const int32_t aa = t.gradientPerm[ix] + iy;
  const int32_t ba = t.gradientPerm[ix + 1] + iy;
  const int32_t g00 = t.gradientPerm[t.gradientPerm[aa]] & 15;
  const int32_t g10 = t.gradientPerm[t.gradientPerm[ba]] & 15;
  const int32_t g01 = t.gradientPerm[t.gradientPerm[aa + 1]] & 15;
  const int32_t g11 = t.gradientPerm[t.gradientPerm[ba + 1]] & 15;
  const float d00 = fx * t.gradX[g00] + fy * t.gradY[g00];
  const float d10 = (fx - 1.0f) * t.gradX[g10] + fy * t.gradY[g10];
  const float d01 = fx * t.gradX[g01] + (fy - 1.0f) * t.gradY[g01];
  const float d11 = (fx - 1.0f) * t.gradX[g11] + (fy - 1.0f) * t.gradY[g11];
  const float u = fx * fx * fx * (fx * (6.0f * fx - 15.0f) + 10.0f);
  const float v = fy * fy * fy * (fy * (6.0f * fy - 15.0f) + 10.0f);
  const float a = d00 + u * (d10 - d00);
  const float b = d01 + u * (d11 - d01);
  return a + v * (b - a);
}

float OctaveSample(const NoiseTables& t, float& x, float& y) {
  const float u = x * kOctaveK1 + y * kOctaveK2;
  const float w = x * kOctaveK2 - y * kOctaveK1;
  const float sample = ValueNoise(t, w, u);
  x = (w + 0.0764f) * 1.9134f;
  y = (u + 723.453f) * 1.9134f;
  return sample;
}

float Fbm(const NoiseTables& t, float x, float y, float octaves, float gain) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  for (int32_t i = 1; static_cast<float>(i) <= octaves; ++i) {
    sum += (OctaveSample(t, x, y) - 0.5f) * amplitude;
    amplitude = amplitude * gain;
  }
  const float f = octaves - std::floor(octaves);
  if (f != 0.0f) sum += (ValueNoise(t, x, y) - 0.5f) * f * amplitude;
  return sum;
}

float CascadeFbm(const NoiseTables& t, float x, float y, float octaves, bool centred, float gain) {
  const float bias = centred ? -0.5f : 0.0f;
  float sum = 0.0f;
  float amplitude = 1.0f;
  for (int32_t i = 1; static_cast<float>(i) <= octaves; ++i) {
    const float factor = (OctaveSample(t, x, y) + bias) * amplitude;
    amplitude = amplitude * gain;
    sum = factor * (sum + 1.0f) + sum;
  }
  const float f = octaves - std::floor(octaves);
  if (f != 0.0f) {
    const float factor = (ValueNoise(t, x, y) + bias) * f * amplitude;
    sum = factor * (sum + 1.0f) + sum;
  }
  return sum;
}

float TextureNoise(const NoiseTables& t, float x, float y, float octaves, int32_t layers, float gain) {
  float ox = 0.0f;
  float oy = 0.0f;
  float acc = 0.0f;
  for (int32_t layer = 0; layer < layers; ++layer) {
    const float r = CascadeFbm(t, x + ox, y + oy, octaves, true, gain);
    acc = acc - (r - 0.4f) * 0.8f;
    const float a = ox + 57.45611f;
    const float b = oy + 43.53656f;
    ox = a * kOctaveK2 - b * kOctaveK1;
    oy = a * kOctaveK1 + b * kOctaveK2;
  }
  return 1.0f - 2.0f * ((acc - 0.5f) * (acc - 0.5f));
}

}  // namespace vx
