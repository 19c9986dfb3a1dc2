/*
 * Builds the star palette and draws a job's star field into its tile buffer, which carries a
 * one-pixel border on each side. ClearTile has to run before DrawStars, because the stars are
 * added to what the buffer holds. DrawStars turns buffer positions into render points, has
 * StarLightPoints work out their light in runs, then adjusts the saturation and spreads each point
 * over its neighbourhood. StarColour gives the light of a single point through the scalar body
 * instead.
 */
#include "render/star_field.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "render/scalar_lanes.h"
#include "render/synthesis-inl.h"
#include "render/synthesis_rows.h"

namespace vx {

namespace {

struct PaletteRow {
  int32_t index;
  PaletteColour colour;
};

// Indices must rise strictly, since MakePalette divides by the gap between neighbours, and must
// run from 0 to 255 to fill the whole palette. The last gap is 15, the others 16.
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
  // Adding half the divisor before dividing rounds to nearest. Integer division truncates toward
  // zero, so falling ramps are mirrored: 16 to 85 at 1/16 gives 16 + 154 / 32 = 20, and 255 to 247
  // at 1/16 gives 255 - 32 / 32 = 254.
  return delta >= 0 ? lo + (2 * delta + den) / (2 * den) : lo - (-2 * delta + den) / (2 * den);
}

constexpr StarPalette MakePalette() {
  StarPalette p{};
  for (size_t r = 0; r + 1 < std::size(kPaletteRows); ++r) {
    const PaletteRow& a = kPaletteRows[r];
    const PaletteRow& b = kPaletteRows[r + 1];
    const int32_t den = b.index - a.index;
    // Both ends are included so that entry 255 gets written. A row shared by two spans is written
    // twice with the same exact colour.
    for (int32_t i = a.index; i <= b.index; ++i) {
      const int32_t num = i - a.index;
      p.entries[i] = {Interpolate(a.colour.red, b.colour.red, num, den),
                      Interpolate(a.colour.green, b.colour.green, num, den),
                      Interpolate(a.colour.blue, b.colour.blue, num, den)};
    }
  }
  return p;
}

// Index of target column x inside the buffer row, or -1 outside.
inline int64_t BufferIndex(const Tile& tile, int32_t x, int32_t y) {
  // Widened before subtracting so that far-out coordinates cannot overflow. The 1 makes room for
  // the border: column x0 - 1 becomes 0 and column x1 becomes w - 1.
  const int64_t bx = static_cast<int64_t>(x) - tile.x0 + 1;
  const int64_t by = static_cast<int64_t>(y) - tile.y0 + 1;
  const int64_t w = static_cast<int64_t>(tile.x1) - tile.x0 + 2;
  const int64_t h = static_cast<int64_t>(tile.y1) - tile.y0 + 2;
  if (bx < 0 || by < 0 || bx >= w || by >= h) return -1;
  return by * w + bx;
}

}  // namespace

const StarPalette kStarPalette = MakePalette();

float RenderPointX(const Tile& tile, int32_t x) {
  // Depends on the view and the target column but not on x0, so tiles of one view that share a
  // column get the same float for it.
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
  // Density 0 gives cells of 54 units and density 100 cells of 4, so a denser field comes from
  // smaller cells.
  p.cellSize = 54.0f - density * 0.5f;
  // A star scale of 100 gives about 8 at preview scale 1 and about 4 at preview scale 2.
  p.sizeFactor = scale * scale * 8.0f / static_cast<float>(std::max(previewScale, 1));
  p.intensity = static_cast<float>(s.brightness) * 0.03f;
  // More depth lowers the bias: about 1.29 at depth 0 and 0.04 at depth 100. A small bias lets the
  // gauss term in the star body pull the weights further apart.
  p.depthBias = 0.5f / (static_cast<float>(s.depth) * 0.009f + 0.3f) - 0.38f;
  p.saturation = static_cast<float>(s.color) * 0.02f;
  return p;
}

StarLight StarColour(const NoiseTables& t, float x, float y, float cellSize, float sizeFactor,
                     float intensity, float depthBias) {
  // Saturation stays 0 because the star body does not read it; DrawStars applies it afterwards, so
  // this result is the unadjusted light.
  StarParams p{};
  p.cellSize = cellSize;
  p.sizeFactor = sizeFactor;
  p.intensity = intensity;
  p.depthBias = depthBias;
  const HWY_NAMESPACE::Rgb<ScalarLanes> light = HWY_NAMESPACE::StarLightBody<ScalarLanes>(t, p, x, y);
  return {light.red, light.green, light.blue};
}

void ClearTile(const Tile& tile) {
  const int64_t w = static_cast<int64_t>(tile.x1) - tile.x0 + 2;
  const int64_t h = static_cast<int64_t>(tile.y1) - tile.y0 + 2;
  if (w <= 0 || h <= 0) return;
  for (int64_t i = 0; i < w * h; ++i) tile.pixels[i] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
}

void DrawStars(const NoiseTables& t, const StarParams& p, const Tile& tile) {
  const int32_t w = tile.x1 - tile.x0 + 2;
  const int32_t h = tile.y1 - tile.y0 + 2;
  if (w <= 0 || h <= 0) return;
  // Columns in runs of up to kRun points, whose light is worked out together. The points are
  // still spread in rows from top to bottom, each from left to right, so that every pixel
  // sums its nine contributions in the same order.
  constexpr int32_t kRun = 256;
  float xs[kRun];
  float ys[kRun];
  StarLight light[kRun];
  auto add = [&](int32_t bx, int32_t by, const StarLight& s, float scale) {
    if (bx < 0 || by < 0 || bx >= w || by >= h) return;  // light outside the buffer is dropped
    Rgba& q = tile.pixels[static_cast<int64_t>(by) * w + bx];
    q.red += s.red * scale;
    q.green += s.green * scale;
    q.blue += s.blue * scale;
    q.alpha = 1.0f;
  };
  // Border points are evaluated as well, because their light spills into the outermost pixels of
  // the job rectangle.
  for (int32_t by = 0; by < h; ++by) {
    const float ry = RenderPointY(tile, tile.y0 - 1 + by);
    for (int32_t first = 0; first < w; first += kRun) {
      const int32_t count = std::min(kRun, w - first);
      for (int32_t i = 0; i < count; ++i) {
        xs[i] = RenderPointX(tile, tile.x0 - 1 + first + i);
        ys[i] = ry;
      }
      StarLightPoints(t, p, xs, ys, light, count);
      for (int32_t i = 0; i < count; ++i) {
        StarLight s = light[i];
        // Saturation scales each channel's distance from the weighted brightness l: 0 gives grey,
        // 1 keeps the colour. Above 1 a channel can fall below zero and is clipped: light (1, 0,
        // 0) has l = 0.3, and at saturation 2 becomes (1.7, 0, 0).
        const float l = 0.3f * s.red + 0.6f * s.green + 0.1f * s.blue;
        s.red = std::max(0.0f, (s.red - l) * p.saturation + l);
        s.green = std::max(0.0f, (s.green - l) * p.saturation + l);
        s.blue = std::max(0.0f, (s.blue - l) * p.saturation + l);
        // No light adds nothing: the cleared tile is already opaque.
        if (s.red == 0.0f && s.green == 0.0f && s.blue == 0.0f) continue;
        const int32_t bx = first + i;
        // The nine weights add up to 4 * 0.03 + 4 * 0.011 + 0.36 = 0.524, so spreading also dims
        // the light overall.
        add(bx - 1, by, s, 0.03f);
        add(bx + 1, by, s, 0.03f);
        add(bx, by - 1, s, 0.03f);
        add(bx, by + 1, s, 0.03f);
        add(bx - 1, by - 1, s, 0.011f);
        add(bx + 1, by + 1, s, 0.011f);
        add(bx + 1, by - 1, s, 0.011f);
        add(bx - 1, by + 1, s, 0.011f);
        add(bx, by, s, 0.36f);
      }
    }
  }
}

}  // namespace vx
