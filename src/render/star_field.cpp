#include "render/star_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace vx {

namespace {

struct PaletteRow {
  int32_t index;
  PaletteColour colour;
};

constexpr PaletteRow kPaletteRows[] = {
    {0, {255, 16, 0}},     {16, {255, 85, 0}},    {32, {255, 137, 0}},   {48, {255, 178, 13}},
    {64, {255, 206, 44}},  {80, {255, 231, 75}},  {96, {255, 246, 106}}, {112, {255, 255, 136}},
    {128, {247, 255, 163}}, {144, {239, 255, 189}}, {160, {226, 255, 211}}, {176, {222, 255, 231}},
    {192, {213, 255, 249}}, {208, {204, 255, 255}}, {224, {192, 255, 255}}, {240, {180, 255, 255}},
    {255, {171, 255, 255}},
};

// lo + (hi - lo) * num / den, rounded to the nearest integer (halves away from lo).
constexpr int32_t Interpolate(int32_t lo, int32_t hi, int32_t num, int32_t den) {
  const int32_t delta = (hi - lo) * num;
  return delta >= 0 ? lo + (2 * delta + den) / (2 * den) : lo - (-2 * delta + den) / (2 * den);
}

constexpr StarPalette MakePalette() {
  StarPalette p{};
  for (size_t r = 0; r + 1 < std::size(kPaletteRows); ++r) {
    const PaletteRow& a = kPaletteRows[r];
    const PaletteRow& b = kPaletteRows[r + 1];
    const int32_t den = b.index - a.index;
    for (int32_t i = a.index; i <= b.index; ++i) {
      const int32_t num = i - a.index;
      p.entries[i] = {Interpolate(a.colour.red, b.colour.red, num, den),
                      Interpolate(a.colour.green, b.colour.green, num, den),
                      Interpolate(a.colour.blue, b.colour.blue, num, den)};
    }
  }
  return p;
}

// Floor of v for |v| < 2^31, else 0 (also for NaN): only the low bits of a cell number are
// used, and far-out coordinates must not convert out of range.
inline int32_t FloorToInt(float v) {
  const float f = std::floor(v);
  if (f > -2147483648.0f && f < 2147483648.0f) return static_cast<int32_t>(f);
  return 0;
}

// Index of target column x inside the buffer row, or -1 outside.
inline int64_t BufferIndex(const Tile& tile, int32_t x, int32_t y) {
  const int64_t bx = static_cast<int64_t>(x) - tile.x0 + 1;
  const int64_t by = static_cast<int64_t>(y) - tile.y0 + 1;
  const int64_t w = static_cast<int64_t>(tile.x1) - tile.x0 + 2;
  const int64_t h = static_cast<int64_t>(tile.y1) - tile.y0 + 2;
  if (bx < 0 || by < 0 || bx >= w || by >= h) return -1;
  return by * w + bx;
}

void AddLight(const Tile& tile, int32_t x, int32_t y, const StarLight& s, float scale) {
  Rgba p{};
  ReadTile(tile, x, y, p);
  p.red += s.red * scale;
  p.green += s.green * scale;
  p.blue += s.blue * scale;
  p.alpha = 1.0f;
  WriteTile(tile, x, y, p);
}

}  // namespace

const StarPalette kStarPalette = MakePalette();

float RenderPointX(const Tile& tile, int32_t x) {
  return static_cast<float>(static_cast<int64_t>(tile.viewOriginX) +
                            static_cast<int64_t>(tile.previewScale) * x);
}

float RenderPointY(const Tile& tile, int32_t y) {
  return static_cast<float>(static_cast<int64_t>(tile.viewOriginY) +
                            static_cast<int64_t>(tile.previewScale) * y);
}

void ReadTile(const Tile& tile, int32_t x, int32_t y, Rgba& out) {
  const int64_t i = BufferIndex(tile, x, y);
  if (i >= 0) out = tile.pixels[i];
}

void WriteTile(const Tile& tile, int32_t x, int32_t y, const Rgba& pixel) {
  const int64_t i = BufferIndex(tile, x, y);
  if (i >= 0) tile.pixels[i] = pixel;
}

StarParams DeriveStarParams(const Settings& s, int32_t previewScale) {
  const float density = static_cast<float>(std::clamp(s.density, 0, 100));
  const float scale = static_cast<float>(s.starScale) * 0.01f;
  StarParams p{};
  p.cellSize = 54.0f - density * 0.5f;
  p.sizeFactor = scale * scale * 8.0f / static_cast<float>(std::max(previewScale, 1));
  p.intensity = static_cast<float>(s.brightness) * 0.03f;
  p.depthBias = 0.5f / (static_cast<float>(s.depth) * 0.009f + 0.3f) - 0.38f;
  p.saturation = static_cast<float>(s.color) * 0.02f;
  return p;
}

StarLight StarColour(const NoiseTables& t, float x, float y, float cellSize, float sizeFactor,
                     float intensity, float depthBias) {
  const float gx = x / cellSize;
  const float gy = y / cellSize;
  const int32_t cx = FloorToInt(gx);
  const int32_t cy = FloorToInt(gy);
  const float fx = gx - static_cast<float>(cx);
  const float fy = gy - static_cast<float>(cy);
  const float cell2 = cellSize * cellSize;
  StarLight acc{0.0f, 0.0f, 0.0f};
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      // Cell numbers wrap on their low 11 bits; unsigned sums cannot overflow.
      const int32_t a = t.cellHash[(static_cast<uint32_t>(cx) + static_cast<uint32_t>(dx)) & kNoiseMask];
      const int32_t b = t.cellHash[(static_cast<uint32_t>(a) + static_cast<uint32_t>(cy) +
                                    static_cast<uint32_t>(dy)) & kNoiseMask];
      const int32_t n = t.starCount[((977 * a + 1151 * b) >> 4) & 255];
      for (int32_t m = 0; m < n; ++m) {
        const float px = t.uniform[((883 * b + 37 * a + 557 * m) >> 5) & kNoiseMask];
        const float py = t.uniform[((3931 * b + 2389 * a + 401 * m) >> 5) & kNoiseMask];
        const float ex = fx - (static_cast<float>(dx) + px);
        const float ey = fy - (static_cast<float>(dy) + py);
        const float d2 = (ex * ex + ey * ey) * cell2;
        if (!(d2 < 16.0f)) continue;  // also skips a distance that is not a number
        float size = t.uniform[((787 * b + 631 * a + 557 * m) >> 3) & kNoiseMask] * sizeFactor;
        float weight =
            0.8f * depthBias / (depthBias + t.gauss[((1097 * b + 499 * a + 607 * m) >> 3) & kNoiseMask]) + 0.2f;
        if (size < 0.5f) {
          weight = 2.0f * size * weight;
          size = 0.5f;
        }
        const float q = d2 / size;
        if (!(q < 1.0f)) continue;
        // q lies in [0, 1): the falloff index is 0..100.
        const int32_t fall = std::min(static_cast<int32_t>(100.0f * q), kStarFalloffSize - 1);
        const float e = intensity * t.starFalloff[fall] * weight;
        const PaletteColour& c = kStarPalette.entries[((919 * b + 359 * a - 675 * m) >> 3) & 255];
        acc.red += static_cast<float>(c.red) * e;
        acc.green += static_cast<float>(c.green) * e;
        acc.blue += static_cast<float>(c.blue) * e;
      }
    }
  }
  return acc;
}

void ClearTile(const Tile& tile) {
  const int64_t w = static_cast<int64_t>(tile.x1) - tile.x0 + 2;
  const int64_t h = static_cast<int64_t>(tile.y1) - tile.y0 + 2;
  if (w <= 0 || h <= 0) return;
  for (int64_t i = 0; i < w * h; ++i) tile.pixels[i] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
}

void DrawStars(const NoiseTables& t, const StarParams& p, const Tile& tile) {
  for (int32_t y = tile.y0 - 1; y <= tile.y1; ++y) {
    const float ry = RenderPointY(tile, y);
    for (int32_t x = tile.x0 - 1; x <= tile.x1; ++x) {
      StarLight s = StarColour(t, RenderPointX(tile, x), ry, p.cellSize, p.sizeFactor, p.intensity,
                               p.depthBias);
      const float l = 0.3f * s.red + 0.6f * s.green + 0.1f * s.blue;
      s.red = std::max(0.0f, (s.red - l) * p.saturation + l);
      s.green = std::max(0.0f, (s.green - l) * p.saturation + l);
      s.blue = std::max(0.0f, (s.blue - l) * p.saturation + l);
      AddLight(tile, x - 1, y, s, 0.03f);
      AddLight(tile, x + 1, y, s, 0.03f);
      AddLight(tile, x, y - 1, s, 0.03f);
      AddLight(tile, x, y + 1, s, 0.03f);
      AddLight(tile, x - 1, y - 1, s, 0.011f);
      AddLight(tile, x + 1, y + 1, s, 0.011f);
      AddLight(tile, x + 1, y - 1, s, 0.011f);
      AddLight(tile, x - 1, y + 1, s, 0.011f);
      AddLight(tile, x, y, s, 0.36f);
    }
  }
}

}  // namespace vx
