// The kernel table, the sampler, the blend between levels and the reduction filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/image_pyramid.h"
#include "maths/maths.h"

namespace vx {
namespace {

TEST(KernelTable, EveryPhaseSumsExactly) {
  KernelTable k;
  BuildKernelTable(k);
  for (int i = 0; i < kKernelPhases; ++i) {
    int32_t sum11 = 0, sum15 = 0;
    for (int t = 0; t < kKernelTaps; ++t) {
      sum11 += k.weight11[t][i];
      sum15 += k.weight15[t][i];
    }
    EXPECT_EQ(sum11, 2048) << "phase " << i;
    EXPECT_EQ(sum15, 32768) << "phase " << i;
    EXPECT_EQ((((k.weight[1][i] + k.weight[0][i]) + k.weight[2][i]) + k.weight[3][i]) + k.weight[4][i], 1.0f);
  }
}

// The stored weights are the window's formula evaluated with glibc's sine on x86-64 with FMA
// (the C library whose bits the project's mathematics functions follow).
TEST(KernelTable, StoredWeightsAreTheFormulaWithGlibcsSine) {
#if !defined(__GLIBC__) || !defined(__x86_64__)
  GTEST_SKIP() << "the stored weights come from glibc's sine on x86-64";
#endif
  if (!HasFmaInstruction()) GTEST_SKIP() << "glibc's sine rounds otherwise without FMA";
  const auto lanczos2 = [](double t) {
    if (t == 0.0) return 1.0;
    if (std::fabs(t) >= 2.0) return 0.0;
    const double a = 3.141592653 * t;
    return std::sin(a) / a * std::sin(a / 2.0) / (a / 2.0);
  };
  KernelTable k;
  BuildKernelTable(k);
  for (int i = 0; i < kKernelPhases; ++i) {
    const float x0 = static_cast<float>(i * 0.0078125 - 2.0);
    float raw[kKernelTaps] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int j = 0; j < 20; ++j) {
      const float d = static_cast<float>(static_cast<double>(x0) - j / 21.0);
      for (int t = 0; t < kKernelTaps; ++t) {
        raw[t] = static_cast<float>(raw[t] + lanczos2(static_cast<double>(d) + t));
      }
    }
    const float sum = raw[1] + raw[0] + raw[2] + raw[3] + raw[4];
    const float n = static_cast<float>(1.0 / static_cast<double>(sum));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(k.weight[t][i], n * raw[t]) << "phase " << i << " tap " << t;
  }
}

TEST(KernelTable, TellingRowsOfTheElevenBitForm) {
  const int32_t rows[][6] = {
      {0, 0, -95, 1217, 1018, -92},   {32, -4, -20, 1626, 499, -53}, {64, -27, 238, 1737, 115, -15},
      {96, -71, 688, 1498, -66, -1},  {127, -95, 1201, 1035, -93, 0},
  };
  ImagePyramid p;  // every pyramid carries the table
  for (const auto& r : rows) {
    for (int t = 0; t < kKernelTaps; ++t) EXPECT_EQ(p.Kernel().weight11[t][r[0]], r[t + 1]) << "phase " << r[0] << " tap " << t;
  }
}

// A pyramid of one flat value in every pixel of level 0.
void Flat(ImagePyramid& p, int32_t w, int32_t h, int32_t type, const Rgba& value) {
  ASSERT_TRUE(p.Create(w, h, type));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.WritePixel(0, x, y, value);
}

TEST(Sampler, FlatEightBitImageSamplesToItsValueAtEveryPhase) {
  ImagePyramid p;
  Flat(p, 40, 30, kPixel8, {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f});
  for (int i = 0; i < 128; ++i) {
    // Inside the level, and at its edges where taps repeat the edge pixels.
    for (auto [x, y] : {std::pair{10.0f, 12.0f}, {-0.5f, 28.0f}, {38.5f, 0.0f}}) {
      const Rgba s = Sample(p, 0, x + i / 128.0f, y + (127 - i) / 128.0f);
      ASSERT_EQ(s.red, 200.0f) << i << " " << x;
      ASSERT_EQ(s.alpha, 255.0f) << i << " " << x;
    }
  }
}

TEST(Sampler, FlatImagesOfEveryTypeSampleToTheirValue) {
  struct Case { int32_t type; Rgba stored; float expected; };
  const Case cases[] = {
      {kPixel8, {200.0f / 255.0f, 0, 0, 1}, 200.0f},
      {kPixel16, {0.75f, 0, 0, 1}, 24576.0f},
      {kPixelFloat, {0.3f, 0, 0, 1}, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ImagePyramid p;
    Flat(p, 16, 16, c.type, c.stored);
    for (float x : {0.0f, 3.25f, 7.5f, 14.99f}) {
      const Rgba s = Sample(p, 0, x, 5.7f);
      if (c.type == kPixelFloat) {
        EXPECT_NEAR(s.red, c.expected, 1e-6f);
      } else {
        EXPECT_EQ(s.red, c.expected);
      }
    }
  }
}

TEST(Sampler, OneByOneLevelGivesItsPixel) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(1, 1, kPixel8));
  p.WritePixel(0, 0, 0, {1.0f, 0.2f, 0.0f, 1.0f});
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.3f, 0.9f}, {-0.5f, -0.5f}, {0.49f, 0.0f}}) {
    const Rgba s = Sample(p, 0, x, y);
    EXPECT_EQ(s.red, 255.0f);
    EXPECT_EQ(s.green, 51.0f);
    EXPECT_EQ(s.blue, 0.0f);
  }
  // Between levels a single-level pyramid reads level 0 whatever the fraction.
  const Rgba b = SampleBetweenLevels(p, 0, 0.5f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(b.red, 1.0f);
  EXPECT_FLOAT_EQ(b.green, 0.2f);
}

// A pattern that differs in every pixel and channel, in the full range of the type.
Rgba Pattern(int32_t x, int32_t y) {
  return {float((x * 37 + y * 11) % 256) / 255.0f, float((x * 5 + y * 91) % 256) / 255.0f,
          float((x * y + 3) % 256) / 255.0f, float((x ^ y) % 256) / 255.0f};
}

// An image across tile edges: 1100 x 600 has tile columns at 512 and 1024 and a tile row at 512.
void PatternImage(ImagePyramid& p, int32_t type) {
  ASSERT_TRUE(p.Create(1100, 600, type));
  for (int32_t y = 0; y < p.Height(); ++y)
    for (int32_t x = 0; x < p.Width(); ++x) p.WritePixel(0, x, y, Pattern(x, y));
}

TEST(Sampler, DirectPathEqualsClampedReads) {
  for (int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    SCOPED_TRACE(type);
    ImagePyramid p;
    PatternImage(p, type);
    // Positions near the level's edges, near tile edges and inside tiles, at many phases.
    for (float x : {0.0f, 1.3f, 2.5f, 100.01f, 506.7f, 508.2f, 509.9f, 511.5f, 514.0f, 1023.4f, 1097.2f, 1099.0f}) {
      for (float y : {0.2f, 2.0f, 300.77f, 507.5f, 510.0f, 597.6f, 599.0f}) {
        for (float phase : {0.0f, 0.123f, 0.5f, 0.99f}) {
          const Rgba fast = Sample(p, 0, x + phase, y + phase / 2);
          const Rgba slow = SampleClamped(p, 0, x + phase, y + phase / 2);
          ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << x << " " << y << " " << phase;
        }
      }
    }
  }
}

TEST(Sampler, SinglePixelGivesTheProductOfItsTapWeights) {
  // Sample at x = 7.25 (s = 7.75: e = 7, phase 96): pixel 8 is tap k = e + 2 - 8 = 1; at
  // x = 7.5 (s = 8.0: e = 8, phase 0) it is tap 2 and at x = 9.0 (e = 9, phase 64) tap 3.
  // y = 8.0 (t = 8.5: f = 8, phase 64): row 8 is tap m = 2. Tap 1 of phase 0 is negative, so
  // the 16-bit row sum must be truncated toward zero.
  struct Case { float x; int px, k; };
  const Case cases[] = {{7.25f, 96, 1}, {7.5f, 0, 2}, {9.0f, 64, 3}, {6.5f, 0, 1}};
  for (int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    ImagePyramid p;
    Flat(p, 16, 16, type, {0, 0, 0, 0});
    const float value = type == kPixelFloat ? 0.7f : 1000.0f / 32768.0f;
    p.WritePixel(0, 8, 8, {value, 0, 0, 0});
    const KernelTable& kt = p.Kernel();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << type << " x " << c.x);
      const Rgba s = Sample(p, 0, c.x, 8.0f);
      if (type == kPixel8) {
        const int32_t v = static_cast<int32_t>(value * 255.0f);
        EXPECT_EQ(s.red, static_cast<float>(kt.weight11[2][64] * (kt.weight11[c.k][c.px] * v)) / 4194304.0f);
      } else if (type == kPixel16) {
        const int32_t row = kt.weight15[c.k][c.px] * 1000 / 32768;
        EXPECT_EQ(s.red, static_cast<float>(kt.weight15[2][64] * row) / 32768.0f);
      } else {
        EXPECT_EQ(s.red, kt.weight[2][64] * (kt.weight[c.k][c.px] * value));
      }
    }
  }
}

TEST(Sampler, SixteenBitValuesAboveFullScaleDoNotOverflow) {
  // Columns 7 and 8 hold 65535, the rest 0; every row alike, so the vertical pass (weights
  // summing to 32768) gives back the row sum. At x = 7.5 (e = 8, phase 0) the bright columns
  // are taps 3 and 2, whose weights add up to more than 32768: the row sum exceeds 2^31.
  ImagePyramid p;
  Flat(p, 16, 16, kPixel16, {0, 0, 0, 0});
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x : {7, 8}) p.WritePixel(0, x, y, {65535.0f / 32768.0f, 0, 0, 0});
  const KernelTable& kt = p.Kernel();
  ASSERT_GT(kt.weight15[2][0] + kt.weight15[3][0], 32768);
  const int64_t row = (int64_t{kt.weight15[2][0]} + kt.weight15[3][0]) * 65535 / 32768;
  EXPECT_EQ(Sample(p, 0, 7.5f, 8.0f).red, static_cast<float>(row));
}

TEST(Sampler, WildPositionsAreHeldToTheLevel) {
  // Positions below -0.5, not a number or beyond 2^24 read like the nearest edge sample.
  ImagePyramid p;
  ASSERT_TRUE(p.Create(6, 4, kPixel8));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) p.WritePixel(0, x, y, {x * 40 / 255.0f, y * 60 / 255.0f, 0, 1});
  const float nan = std::nanf("");
  const Rgba corner = Sample(p, 0, -0.5f, -0.5f);
  for (auto [x, y] : {std::pair{-3.0f, -0.9f}, {nan, nan}, {-1e30f, -0.5f}}) {
    EXPECT_EQ(Sample(p, 0, x, y), corner) << x << " " << y;
  }
  // Far to the right every tap clamps to the last column: its value exactly.
  const Rgba far = Sample(p, 0, 1e30f, 2.0f);
  EXPECT_EQ(far.red, 200.0f);
  EXPECT_EQ(Sample(p, 0, 3e7f, 2.0f), far);
}

TEST(BetweenLevels, FractionZeroReadsOneLevelAndHalfGivesTheMean) {
  for (int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    SCOPED_TRACE(type);
    ImagePyramid p;
    PatternImage(p, type);
    ASSERT_TRUE(BuildLevels(p));
    const float scale = p.ReciprocalFullScale();
    for (auto [u, v] : {std::pair{0.31f, 0.72f}, {0.0f, 1.0f}, {0.5f, 0.5f}}) {
      const Rgba first = Sample(p, 2, u * p.LevelWidthF(2) - 0.5f, v * p.LevelHeightF(2) - 0.5f);
      const Rgba second = Sample(p, 3, u * p.LevelWidthF(3) - 0.5f, v * p.LevelHeightF(3) - 0.5f);
      const Rgba zero = SampleBetweenLevels(p, 2, 0.0f, u, v);
      EXPECT_EQ(zero.red, first.red * scale);
      EXPECT_EQ(zero.alpha, first.alpha * scale);
      const Rgba half = SampleBetweenLevels(p, 2, 0.5f, u, v);
      EXPECT_FLOAT_EQ(half.red, (first.red + second.red) / 2 * scale);
      EXPECT_FLOAT_EQ(half.blue, (first.blue + second.blue) / 2 * scale);
    }
    // A level at or above the top is read as the level below the top.
    const int top = p.TopLevel();
    EXPECT_EQ(SampleBetweenLevels(p, top + 3, 0.0f, 0.4f, 0.4f), SampleBetweenLevels(p, top - 1, 0.0f, 0.4f, 0.4f));
  }
}

TEST(Reduction, FlatLevelsPerType) {
  struct Case { int32_t type; Rgba stored; float expected; };  // expected as read, levels >= 1
  const Case cases[] = {
      {kPixel8, {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f}, 201.0f / 255.0f},
      {kPixel8, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f},  // 255 is the limit
      {kPixel16, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f},  // so is 32768
      {kPixelFloat, {0.3f, 0.3f, 0.3f, 0.3f}, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.stored.red);
    ImagePyramid p;
    Flat(p, 70, 45, c.type, c.stored);
    ASSERT_TRUE(BuildLevels(p));
    for (int32_t y = 0; y < p.LevelHeight(1); ++y)
      for (int32_t x = 0; x < p.LevelWidth(1); ++x) ASSERT_FLOAT_EQ(p.ReadPixel(1, x, y).red, c.expected);
    if (c.expected != 201.0f / 255.0f) {  // the others hold their value in every level
      for (int l = 2; l <= p.TopLevel(); ++l) EXPECT_FLOAT_EQ(p.ReadPixel(l, 0, 0).green, c.expected) << l;
    }
  }
}

TEST(Reduction, EightBitGainCompoundsPerLevel) {
  ImagePyramid p;
  Flat(p, 64, 64, kPixel8, {200.0f / 255.0f, 0, 0, 1});
  ASSERT_TRUE(BuildLevels(p));
  // 200 -> 201 -> 202 -> ...: trunc(1640 v / 1630) each level.
  int32_t v = 200;
  for (int l = 1; l <= p.TopLevel(); ++l) {
    v = static_cast<int32_t>(static_cast<float>(1640 * v) * static_cast<float>(1.0 / 1630.0));
    EXPECT_FLOAT_EQ(p.ReadPixel(l, 0, 0).red, v / 255.0f) << "level " << l;
  }
}

TEST(Reduction, WeightsAndEdgeRepetition) {
  // One bright 16-bit pixel: each destination pixel holds its weight times the value / 1630.
  ImagePyramid p;
  Flat(p, 12, 12, kPixel16, {0, 0, 0, 0});
  p.WritePixel(0, 4, 4, {1.0f, 0, 0, 0});
  BuildLevelRect(p, 0, p.LevelRectangle(1));
  // Destination (j, i) sees source (4, 4) at dx = 4 - 2j, dy = 4 - 2i.
  const int32_t weights[6] = {1, 16, 64, 64, 16, 1};
  for (int32_t i = 0; i < 6; ++i) {
    for (int32_t j = 0; j < 6; ++j) {
      const int32_t dx = 4 - 2 * j, dy = 4 - 2 * i;
      int32_t g = 0;
      if (dx >= -2 && dx <= 3 && dy >= -2 && dy <= 3) g = weights[dx + 2] * weights[dy + 2] / 16;
      const int32_t expected = static_cast<int32_t>(static_cast<float>(g * 32768) * static_cast<float>(1.0 / 1630.0));
      EXPECT_EQ(p.ReadPixel(1, j, i).red * 32768.0f, static_cast<float>(expected)) << j << " " << i;
    }
  }
  // A bright corner pixel is repeated outward: destination (0, 0) sees it at the 3 x 3 block
  // of clamped reads (dx, dy = -2..0), weights 0+1+4 / 1+16+64 / 4+64+256.
  Flat(p, 12, 12, kPixel16, {0, 0, 0, 0});
  p.WritePixel(0, 0, 0, {1.0f, 0, 0, 0});
  BuildLevelRect(p, 0, p.LevelRectangle(1));
  const int32_t corner = 0 + 1 + 4 + 1 + 16 + 64 + 4 + 64 + 256;
  EXPECT_EQ(p.ReadPixel(1, 0, 0).red * 32768.0f,
            static_cast<float>(static_cast<int32_t>(static_cast<float>(corner * 32768) * static_cast<float>(1.0 / 1630.0))));
}

TEST(Reduction, RegionPartlyOutsideWritesOnlyInside) {
  ImagePyramid p;
  Flat(p, 20, 20, kPixelFloat, {0.5f, 0.5f, 0.5f, 0.5f});
  const Rgba marker{9, 9, 9, 9};
  for (int32_t y = 0; y < p.LevelHeight(1); ++y)
    for (int32_t x = 0; x < p.LevelWidth(1); ++x) p.WritePixel(1, x, y, marker);
  BuildLevelRect(p, 0, {-5, 6, 4, 50});  // level 1 is 10 x 10
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const bool inside = y < 4 && x >= 6;
      if (inside) {
        EXPECT_FLOAT_EQ(p.ReadPixel(1, x, y).red, 0.5f) << x << " " << y;
      } else {
        EXPECT_EQ(p.ReadPixel(1, x, y), marker) << x << " " << y;
      }
    }
  }
  BuildLevelRect(p, p.TopLevel(), {0, 0, 1, 1});  // no level above the top: nothing happens
  BuildLevelRect(p, -1, {0, 0, 1, 1});
}

// The reduction written out plainly: 6 x 6 clamped reads weighted by the table.
Rgba ReferenceReduce(const ImagePyramid& p, int a, int32_t j, int32_t i) {
  static const int32_t g[6][6] = {{0, 1, 4, 4, 1, 0},       {1, 16, 64, 64, 16, 1}, {4, 64, 256, 256, 64, 4},
                                  {4, 64, 256, 256, 64, 4}, {1, 16, 64, 64, 16, 1}, {0, 1, 4, 4, 1, 0}};
  const bool isFloat = p.PixelType() == kPixelFloat;
  float fs[4] = {0, 0, 0, 0};
  int32_t is[4] = {0, 0, 0, 0};
  for (int dy = 0; dy < 6; ++dy) {
    for (int dx = 0; dx < 6; ++dx) {
      if (g[dy][dx] == 0) continue;
      const Rgba r = p.ReadPixel(a, 2 * j - 2 + dx, 2 * i - 2 + dy);  // clamps
      const float c[4] = {r.red, r.green, r.blue, r.alpha};
      for (int ch = 0; ch < 4; ++ch) {
        if (isFloat) {
          fs[ch] += static_cast<float>(g[dy][dx]) * c[ch];
        } else {
          is[ch] += g[dy][dx] * static_cast<int32_t>(std::lround(c[ch] * p.FullScale()));
        }
      }
    }
  }
  float out[4];
  for (int ch = 0; ch < 4; ++ch) {
    if (isFloat) {
      out[ch] = std::clamp(fs[ch] * static_cast<float>(1.0 / 1640.0), 0.0f, 65535.0f);
    } else {
      const int32_t v = static_cast<int32_t>(static_cast<float>(is[ch]) * static_cast<float>(1.0 / 1630.0));
      out[ch] = static_cast<float>(std::min(v, static_cast<int32_t>(p.FullScale()))) * p.ReciprocalFullScale();
    }
  }
  return {out[0], out[1], out[2], out[3]};
}

TEST(Reduction, MatchesThePlainWeightedSumAcrossTileEdges) {
  for (int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    SCOPED_TRACE(type);
    ImagePyramid p;
    PatternImage(p, type);
    ASSERT_TRUE(BuildLevels(p));
    for (int a = 0; a < 2; ++a)
      for (int32_t i = 0; i < p.LevelHeight(a + 1); ++i)
        for (int32_t j = 0; j < p.LevelWidth(a + 1); ++j)
          ASSERT_EQ(p.ReadPixel(a + 1, j, i), ReferenceReduce(p, a, j, i)) << a << " " << j << " " << i;
  }
}

TEST(Reduction, SplitRegionsGiveTheSameLevelAsOneRegion) {
  for (int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    SCOPED_TRACE(type);
    ImagePyramid whole, split;
    PatternImage(whole, type);
    PatternImage(split, type);
    ASSERT_TRUE(BuildLevels(whole));
    ASSERT_TRUE(BuildLevels(split, [](ImagePyramid& p, int level, const Rect& area) {
      for (int32_t top = area.top; top < area.bottom; top += kLevelJobSize)
        for (int32_t left = area.left; left < area.right; left += kLevelJobSize)
          BuildLevelRect(p, level, {top, left, top + kLevelJobSize, left + kLevelJobSize});
    }));
    for (int l = 1; l <= whole.TopLevel(); ++l)
      for (int32_t y = 0; y < whole.LevelHeight(l); ++y)
        for (int32_t x = 0; x < whole.LevelWidth(l); ++x)
          ASSERT_EQ(std::memcmp(whole.PixelAddress(l, x, y), split.PixelAddress(l, x, y), whole.BytesPerPixel()), 0);
  }
}

}  // namespace
}  // namespace vx
