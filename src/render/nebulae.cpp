#include "render/nebulae.h"

#include <algorithm>
#include <cmath>

#include "render/noise.h"

namespace vx {

namespace {

constexpr float kNebulaOctaves = 7.0f;
constexpr int32_t kTextureLayers = 5;

float CloudTerm(int32_t amount) {
  const float r = 1.0f - static_cast<float>(amount) / 100.0f;
  return 1.2f * (1.0f - 3.0f * (r * r * r));
}

CloudColour ToCloudColour(const Colour& c) {
  return {static_cast<float>(c.red) / 65535.0f, static_cast<float>(c.green) / 65535.0f,
          static_cast<float>(c.blue) / 65535.0f};
}

CloudColour Mix(const CloudColour& from, const CloudColour& to, float f) {
  return {from.red + (to.red - from.red) * f, from.green + (to.green - from.green) * f,
          from.blue + (to.blue - from.blue) * f};
}

}  // namespace

NebulaParams DeriveNebulaParams(const Settings& s) {
  NebulaParams p{};
  p.nebulaOn = s.a != 0 || s.b != 0;
  p.termA = CloudTerm(s.a);
  p.termB = CloudTerm(s.b);
  p.bias = static_cast<float>(s.contrast) * 0.015f;
  const float h = static_cast<float>(s.contrast) * 0.0075f;
  if (h < 1.0f) {
    p.slope = h;
    p.floor = 0.5f;
  } else {
    p.slope = 9.0f * (h - 1.0f) + 1.0f;
    p.floor = 1.0f - 10.0f * (h - 1.0f);
  }
  p.textureGain = static_cast<float>(s.texture) * 0.005f + 0.3f;
  p.fibreGain = static_cast<float>(s.fibrousness) * 0.01f;
  p.nebulaFreq = std::pow(2.0f, 1.0f - 0.06f * static_cast<float>(s.nebulaScale));
  p.occlusion = static_cast<float>(s.opacity) * 0.02f;
  p.a1 = ToCloudColour(s.colourA1);
  p.a2 = ToCloudColour(s.colourA2);
  p.b1 = ToCloudColour(s.colourB1);
  p.b2 = ToCloudColour(s.colourB2);
  return p;
}

float NebulaCoordinate(int32_t viewOrigin, int32_t previewScale, int32_t x, float nebulaFreq) {
  const int32_t scale = std::max(previewScale, 1);
  const int64_t cell = static_cast<int64_t>(viewOrigin / scale) + x;
  return static_cast<float>(cell) * nebulaFreq * static_cast<float>(scale);
}

Rgba NebulaPixel(const NoiseTables& t, const NebulaParams& p, float x, float y, const Rgba& star) {
  float densityA = 0.0f;
  float densityB = 0.0f;
  CloudColour colourA{0.0f, 0.0f, 0.0f};
  CloudColour colourB{0.0f, 0.0f, 0.0f};
  if (p.nebulaOn) {
    const float k = TextureNoise(t, x * 0.01f, y * 0.01f, kNebulaOctaves, kTextureLayers, p.textureGain);
    const float n = std::clamp(GradientNoise(t, x * 0.005f, y * 0.005f) + 0.5f, 0.0f, 1.0f);
    colourA = Mix(p.a1, p.a2, n);
    const float o =
        std::clamp(GradientNoise(t, x * 0.005f + 34.3f, y * 0.005f + 75.46f) + 0.5f, 0.0f, 1.0f);
    colourB = Mix(p.b2, p.b1, o);
    const float xs = x * 0.003f;
    const float ys = y * 0.003f;
    const float w1 = GradientNoise(t, xs + 45.5f, ys + 89.6f);
    const float w2 = GradientNoise(t, xs + 22.3f, ys + 3.7f);
    const float f1 = Fbm(t, xs + 18.0f + 3.0f * w1 + 2032.44f, ys + 3.0f * w2 + 1054.34f, kNebulaOctaves,
                         p.fibreGain);
    const float w3 = GradientNoise(t, xs + 64.4f, ys + 93.4f);
    const float w4 = GradientNoise(t, xs + 68.2f, ys + 45.3f);
    const float f2 = Fbm(t, xs + 3.0f * w3 + 49.77f, ys + 3.0f * w4 + 29.45f, kNebulaOctaves, p.fibreGain);
    const float m = k * p.slope + p.floor;
    densityA = (f1 + p.bias) * m + p.termA - 0.6f * (f2 + p.bias + p.termB);
    if (densityA < 0.0f) densityA = 0.0f;
    densityB = (f2 + p.bias) * m + p.termB;  // not clipped: cloud B may darken cloud A
  }
  const CloudColour cloud{std::max(0.0f, densityB * colourB.red + densityA * colourA.red),
                          std::max(0.0f, densityB * colourB.green + densityA * colourA.green),
                          std::max(0.0f, densityB * colourB.blue + densityA * colourA.blue)};
  const float l = 0.6f * cloud.green + 0.3f * cloud.red + 0.1f * cloud.blue;
  const float hide = std::max(0.0f, p.occlusion * l - 0.3f);
  const float keep = 1.0f - std::clamp(hide * hide, 0.0f, 1.0f);
  const float e = 1.0f - std::exp(-0.4f * l);
  return Rgba{std::max(0.0f, e * cloud.red + keep * star.red), std::max(0.0f, e * cloud.green + keep * star.green),
              std::max(0.0f, e * cloud.blue + keep * star.blue), 1.0f};
}

void DrawNebulae(const NoiseTables& t, const NebulaParams& p, const Tile& tile) {
  for (int32_t y = tile.y0; y < tile.y1; ++y) {
    const float ny = NebulaCoordinate(tile.viewOriginY, tile.previewScale, y, p.nebulaFreq);
    for (int32_t x = tile.x0; x < tile.x1; ++x) {
      const float nx = NebulaCoordinate(tile.viewOriginX, tile.previewScale, x, p.nebulaFreq);
      Rgba star{};
      ReadTile(tile, x, y, star);
      WriteTile(tile, x, y, NebulaPixel(t, p, nx, ny, star));
    }
  }
}

}  // namespace vx
