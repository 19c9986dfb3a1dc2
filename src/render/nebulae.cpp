#include "render/nebulae.h"

#include <algorithm>
#include <cmath>

#include "maths/maths.h"
#include "render/noise.h"
#include "render/scalar_lanes.h"
#include "render/synthesis-inl.h"
#include "render/synthesis_rows.h"

namespace vx {

namespace {

float CloudTerm(int32_t amount) {
  const float r = 1.0f - static_cast<float>(amount) / 100.0f;
  return 1.2f * (1.0f - 3.0f * (r * r * r));
}

CloudColour ToCloudColour(const Colour& c) {
  return {static_cast<float>(c.red) / 65535.0f, static_cast<float>(c.green) / 65535.0f,
          static_cast<float>(c.blue) / 65535.0f};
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
  p.nebulaFreq = Exp2f(1.0f - 0.06f * static_cast<float>(s.nebulaScale));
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
  const HWY_NAMESPACE::Rgb<ScalarLanes> out =
      HWY_NAMESPACE::NebulaBody<ScalarLanes>(t, p, x, y, {star.red, star.green, star.blue});
  return Rgba{out.red, out.green, out.blue, 1.0f};
}

void DrawNebulae(const NoiseTables& t, const NebulaParams& p, const Tile& tile) {
  const int64_t rowLength = static_cast<int64_t>(tile.x1) - tile.x0 + 2;
  // Columns in runs of up to kRun, whose nebula x coordinates are worked out once.
  constexpr int32_t kRun = 256;
  float xs[kRun];
  for (int32_t first = tile.x0; first < tile.x1; first += kRun) {
    const int32_t count = std::min(kRun, tile.x1 - first);
    for (int32_t i = 0; i < count; ++i) {
      xs[i] = NebulaCoordinate(tile.viewOriginX, tile.previewScale, first + i, p.nebulaFreq);
    }
    for (int32_t y = tile.y0; y < tile.y1; ++y) {
      const float ny = NebulaCoordinate(tile.viewOriginY, tile.previewScale, y, p.nebulaFreq);
      Rgba* row = tile.pixels + (static_cast<int64_t>(y - tile.y0) + 1) * rowLength + (first - tile.x0) + 1;
      NebulaRow(t, p, xs, ny, row, count);
    }
  }
}

}  // namespace vx
