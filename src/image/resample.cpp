// The resampling filters of the pyramid: the kernel table, the five-tap sampler, the blend
// between levels and the reduction filter that builds each level from the one below it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "image/image_pyramid.h"
#include "image/kernel_weights.h"
#include "image/pixel_codec.h"

namespace vx {
namespace {

// ---- Sampler ----------------------------------------------------------------------------

// Where a sample falls: the pixel under it and the kernel phases in x and y.
struct Footprint {
  int32_t e = 0, f = 0;    // pixel under the sample
  int32_t px = 0, py = 0;  // phases 0..127
};

// Positions are measured from pixel centres. They are never meant to be negative; a negative
// or wild one is held to a range where the split below stays defined (reads clamp anyway).
Footprint Locate(float x, float y) {
  const auto split = [](float s, int32_t& whole, int32_t& phase) {
    s = std::clamp(s, 0.0f, 16777216.0f);
    if (!(s == s)) s = 0.0f;
    whole = static_cast<int32_t>(s);
    phase = static_cast<int32_t>((s - static_cast<float>(whole)) * 128.0f);
  };
  Footprint fp;
  split(x + 0.5f, fp.e, fp.px);
  split(y + 0.5f, fp.f, fp.py);
  return fp;
}

// Addresses of the 25 taps: [m][k] is pixel (e + 2 - k, f + 2 - m).
using TapAddresses = const uint8_t* [kKernelTaps][kKernelTaps];

void ClampedTaps(const ImagePyramid& p, int level, const Footprint& fp, TapAddresses taps) {
  for (int m = 0; m < kKernelTaps; ++m) {
    const int32_t y = std::clamp(fp.f + 2 - m, 0, p.LastRow(level));
    for (int k = 0; k < kKernelTaps; ++k) {
      const int32_t x = std::clamp(fp.e + 2 - k, 0, p.LastColumn(level));
      taps[m][k] = p.PixelAddress(level, x, y);
    }
  }
}

// The direct path: the 5 x 5 footprint lies inside the level and inside one tile.
bool DirectTaps(const ImagePyramid& p, int level, const Footprint& fp, TapAddresses taps) {
  constexpr int32_t kLastStart = kPyramidTileWidth - kKernelTaps;
  if (fp.e < 2 || fp.e > p.LevelWidth(level) - 3 || fp.f < 2 || fp.f > p.LevelHeight(level) - 3)
    return false;
  if (((fp.e - 2) & kPyramidTileMask) > kLastStart || ((fp.f - 2) & kPyramidTileMask) > kLastStart)
    return false;
  const uint8_t* base = p.PixelAddress(level, fp.e - 2, fp.f - 2);
  const int64_t bpp = p.BytesPerPixel();
  for (int m = 0; m < kKernelTaps; ++m) {
    for (int k = 0; k < kKernelTaps; ++k) {
      taps[m][k] = base + ((4 - m) * static_cast<int64_t>(kPyramidTileWidth) + (4 - k)) * bpp;
    }
  }
  return true;
}

// The kernel form and sum type of each pixel type: 8-bit uses the 11-bit weights in 32-bit
// sums; 16-bit the 15-bit weights, each row sum brought back to 16 bits (truncating toward
// zero) before the vertical pass, in 64-bit sums so that stored values above full scale cannot
// overflow; float the float weights in single precision.
template <int32_t Type>
Rgba CombineTaps(const KernelTable& kt, const Footprint& fp, TapAddresses taps) {
  using Sum = std::conditional_t<Type == kPixelFloat, float, std::conditional_t<Type == kPixel8, int32_t, int64_t>>;
  const auto& w = [&kt]() -> const auto& {
    if constexpr (Type == kPixel8) return kt.weight11;
    else if constexpr (Type == kPixel16) return kt.weight15;
    else return kt.weight;
  }();
  std::conditional_t<Type == kPixelFloat, float, int32_t> c[kKernelTaps][kKernelTaps][4];
  for (int m = 0; m < kKernelTaps; ++m) {
    for (int k = 0; k < kKernelTaps; ++k) {
      if constexpr (Type == kPixelFloat) std::memcpy(c[m][k], taps[m][k], sizeof c[m][k]);
      else LoadIntegerPixel<Type>(taps[m][k], c[m][k]);
    }
  }
  float out[4];
  for (int ch = 0; ch < 4; ++ch) {
    Sum total = 0;
    for (int m = 0; m < kKernelTaps; ++m) {
      Sum row = 0;
      for (int k = 0; k < kKernelTaps; ++k) row += static_cast<Sum>(w[k][fp.px]) * c[m][k][ch];
      if constexpr (Type == kPixel16) row /= 32768;
      total += static_cast<Sum>(w[m][fp.py]) * row;
    }
    if constexpr (Type == kPixel8) out[ch] = static_cast<float>(total) * (1.0f / 4194304.0f);
    else if constexpr (Type == kPixel16) out[ch] = static_cast<float>(total) * (1.0f / 32768.0f);
    else out[ch] = total;
  }
  return {out[0], out[1], out[2], out[3]};
}

Rgba Combine(const ImagePyramid& p, const Footprint& fp, TapAddresses taps) {
  switch (p.PixelType()) {
    case kPixel8: return CombineTaps<kPixel8>(p.Kernel(), fp, taps);
    case kPixel16: return CombineTaps<kPixel16>(p.Kernel(), fp, taps);
    default: return CombineTaps<kPixelFloat>(p.Kernel(), fp, taps);
  }
}

bool CanSample(const ImagePyramid& p, int level) {
  return p.HasTiles() && level >= 0 && level <= p.TopLevel();
}

// ---- Reduction filter -------------------------------------------------------------------

// Weights of the 6 x 6 source pixels around the 2 x 2 block under a destination pixel,
// [dy + 2][dx + 2]; they add up to 1640.
constexpr int32_t kReduceWeights[6][6] = {
    {0, 1, 4, 4, 1, 0},         {1, 16, 64, 64, 16, 1}, {4, 64, 256, 256, 64, 4},
    {4, 64, 256, 256, 64, 4},   {1, 16, 64, 64, 16, 1}, {0, 1, 4, 4, 1, 0},
};
// The integer types divide by 1630, not 1640, and so gain about 0.6 % per level.
constexpr float kReduceScaleInteger = static_cast<float>(1.0 / 1630.0);
constexpr float kReduceScaleFloat = static_cast<float>(1.0 / 1640.0);
constexpr int32_t kIntegerLimit[] = {255, 32768};  // types 3 and 4

// One destination pixel from the source pixel at(dy, dx) for dy, dx = 0..5 (offsets from
// (2j - 2, 2i - 2)).
template <int32_t Type, typename At>
inline void ReducePixel(At at, uint8_t* destination) {
  if constexpr (Type == kPixelFloat) {
    float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int dy = 0; dy < 6; ++dy) {
      for (int dx = 0; dx < 6; ++dx) {
        const int32_t g = kReduceWeights[dy][dx];
        if (g == 0) continue;
        float c[4];
        std::memcpy(c, at(dy, dx), sizeof c);
        for (int ch = 0; ch < 4; ++ch) s[ch] += static_cast<float>(g) * c[ch];
      }
    }
    for (float& v : s) v = std::clamp(v * kReduceScaleFloat, 0.0f, 65535.0f);
    std::memcpy(destination, s, sizeof s);
  } else {
    int32_t s[4] = {0, 0, 0, 0};
    for (int dy = 0; dy < 6; ++dy) {
      for (int dx = 0; dx < 6; ++dx) {
        const int32_t g = kReduceWeights[dy][dx];
        int32_t c[4];
        LoadIntegerPixel<Type>(at(dy, dx), c);
        for (int ch = 0; ch < 4; ++ch) s[ch] += g * c[ch];
      }
    }
    constexpr int32_t limit = kIntegerLimit[Type == kPixel8 ? 0 : 1];
    for (int32_t& v : s) v = std::min(static_cast<int32_t>(static_cast<float>(v) * kReduceScaleInteger), limit);
    EncodeIntegerPixel(Type, s, destination);
  }
}

template <int32_t Type>
void ReduceRect(ImagePyramid& p, int a, const Rect& r) {
  const int32_t lastColumn = p.LastColumn(a), lastRow = p.LastRow(a);
  const int64_t bpp = p.BytesPerPixel();
  constexpr int32_t kLastStart = kPyramidTileWidth - 6;
  for (int32_t i = r.top; i < r.bottom; ++i) {
    const int32_t y0 = 2 * i - 2;
    int32_t ys[6];
    for (int d = 0; d < 6; ++d) ys[d] = std::clamp(y0 + d, 0, lastRow);
    const bool rowsDirect = y0 >= 0 && y0 + 5 <= lastRow && (y0 & kPyramidTileMask) <= kLastStart;
    for (int32_t j = r.left; j < r.right; ++j) {
      const int32_t x0 = 2 * j - 2;
      uint8_t* destination = p.PixelAddress(a + 1, j, i);
      if (rowsDirect && x0 >= 0 && x0 + 5 <= lastColumn && (x0 & kPyramidTileMask) <= kLastStart) {
        const uint8_t* base = p.PixelAddress(a, x0, y0);
        ReducePixel<Type>(
            [base, bpp](int dy, int dx) { return base + (dy * int64_t{kPyramidTileWidth} + dx) * bpp; },
            destination);
      } else {
        int32_t xs[6];
        for (int d = 0; d < 6; ++d) xs[d] = std::clamp(x0 + d, 0, lastColumn);
        ReducePixel<Type>([&p, a, &xs, &ys](int dy, int dx) { return p.PixelAddress(a, xs[dx], ys[dy]); },
                          destination);
      }
    }
  }
}

}  // namespace

const KernelTable& SharedKernelTable() {
  static const KernelTable table = [] {
    KernelTable t{};
    BuildKernelTable(t);
    return t;
  }();
  return table;
}

void BuildKernelTable(KernelTable& table) {
  for (int i = 0; i < kKernelPhases; ++i) {
    float w[kKernelTaps];
    for (int k = 0; k < 4; ++k) w[k] = kKernelWeights[i][k];
    w[4] = 1.0f - (((w[1] + w[0]) + w[2]) + w[3]);
    int32_t sum11 = 0, sum15 = 0;
    for (int k = 0; k < 4; ++k) {
      table.weight11[k][i] = static_cast<int32_t>(w[k] * 2048.0f);
      table.weight15[k][i] = static_cast<int32_t>(w[k] * 32768.0f);
      sum11 += table.weight11[k][i];
      sum15 += table.weight15[k][i];
    }
    table.weight11[4][i] = 2048 - sum11;
    table.weight15[4][i] = 32768 - sum15;
    for (int k = 0; k < kKernelTaps; ++k) table.weight[k][i] = w[k];
  }
}

Rgba Sample(const ImagePyramid& p, int level, float x, float y) {
  if (!CanSample(p, level)) return {};
  const Footprint fp = Locate(x, y);
  TapAddresses taps;
  if (!DirectTaps(p, level, fp, taps)) ClampedTaps(p, level, fp, taps);
  return Combine(p, fp, taps);
}

Rgba SampleClamped(const ImagePyramid& p, int level, float x, float y) {
  if (!CanSample(p, level)) return {};
  const Footprint fp = Locate(x, y);
  TapAddresses taps;
  ClampedTaps(p, level, fp, taps);
  return Combine(p, fp, taps);
}

Rgba SampleBetweenLevels(const ImagePyramid& p, int level, float fraction, float u, float v) {
  const int e = std::max(std::min(level, p.TopLevel() - 1), 0);
  Rgba r = Sample(p, e, u * p.LevelWidthF(e) - 0.5f, v * p.LevelHeightF(e) - 0.5f);
  // A pyramid of one level (1 x 1) has no level to blend with.
  if (fraction != 0.0f && e + 1 <= p.TopLevel()) {
    const Rgba s = Sample(p, e + 1, u * p.LevelWidthF(e + 1) - 0.5f, v * p.LevelHeightF(e + 1) - 0.5f);
    r.red = (s.red - r.red) * fraction + r.red;
    r.green = (s.green - r.green) * fraction + r.green;
    r.blue = (s.blue - r.blue) * fraction + r.blue;
    r.alpha = (s.alpha - r.alpha) * fraction + r.alpha;
  }
  const float scale = p.ReciprocalFullScale();
  return {r.red * scale, r.green * scale, r.blue * scale, r.alpha * scale};
}

void BuildLevelRect(ImagePyramid& p, int sourceLevel, const Rect& destination) {
  const int a = sourceLevel;
  if (!p.HasTiles() || a < 0 || a + 1 > p.TopLevel()) return;
  const Rect r{std::max(destination.top, 0), std::max(destination.left, 0),
               std::min(destination.bottom, p.LevelHeight(a + 1)),
               std::min(destination.right, p.LevelWidth(a + 1))};
  if (r.Empty()) return;
  switch (p.PixelType()) {
    case kPixel8: ReduceRect<kPixel8>(p, a, r); break;
    case kPixel16: ReduceRect<kPixel16>(p, a, r); break;
    default: ReduceRect<kPixelFloat>(p, a, r); break;
  }
}

void RunLevelJobsSerially(ImagePyramid& p, int sourceLevel, const Rect& levelArea) {
  BuildLevelRect(p, sourceLevel, levelArea);
}

}  // namespace vx
