#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "render/noise.h"
#include "render/noise_tables.h"
#include "render_test_support.h"

namespace vx {
namespace {

bool SameSeededTables(const NoiseTables& a, const NoiseTables& b) {
  return std::memcmp(a.seedBytes, b.seedBytes, sizeof a.seedBytes) == 0 &&
         std::memcmp(a.uniform, b.uniform, sizeof a.uniform) == 0 &&
         std::memcmp(a.gauss, b.gauss, sizeof a.gauss) == 0 &&
         std::memcmp(a.lattice, b.lattice, sizeof a.lattice) == 0;
}

bool SameGradientPerm(const NoiseTables& a, const NoiseTables& b) {
  return std::memcmp(a.gradientPerm, b.gradientPerm, sizeof a.gradientPerm) == 0;
}

TEST(NoiseTables, OnlyTheLowElevenBitsOfTheSeedMatter) {
  const auto base = MakeTables(607);
  // The factory seed, a seed 2048 apart and negative seeds with the same low bits.
  for (int32_t seed : {67676767, 607 + 2048, -1441, 607 - 2048 * 1000}) {
    SCOPED_TRACE(seed);
    const auto other = MakeTables(seed);
    EXPECT_TRUE(SameSeededTables(*base, *other));
    EXPECT_TRUE(SameGradientPerm(*base, *other));
  }
  const auto near = MakeTables(608);
  EXPECT_FALSE(SameSeededTables(*base, *near));
}

TEST(NoiseTables, GradientPermutationFollowsTheLowEightBits) {
  const auto a = MakeTables(607);
  const auto b = MakeTables(607 + 256);
  EXPECT_TRUE(SameGradientPerm(*a, *b));
  EXPECT_FALSE(SameSeededTables(*a, *b));

  for (int32_t seed : {0, 5, 255, -1}) {
    SCOPED_TRACE(seed);
    const auto t = MakeTables(seed);
    for (int32_t i = 0; i < 512; ++i) {
      ASSERT_EQ(t->gradientPerm[i], kReferencePermutation[(i + (seed & 255)) & 255]) << i;
    }
  }
}

TEST(NoiseTables, ConstantTables) {
  const int32_t head[] = {1317, 807, 1939, 1586, 314, 127, 1935, 1264,
                          1847, 969, 1075, 1400, 1616, 1864, 282, 1750};
  const int32_t tail[] = {846, 557, 4, 1845, 955, 26, 391, 1023};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(kBaseTable[i], head[i]);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(kBaseTable[kNoiseSize - 8 + i], tail[i]);
  for (int32_t v : kBaseTable) ASSERT_TRUE(v >= 0 && v < kNoiseSize);

  int32_t sorted[256];
  std::copy(std::begin(kReferencePermutation), std::end(kReferencePermutation), sorted);
  std::sort(std::begin(sorted), std::end(sorted));
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_EQ(kReferencePermutation[0], 151);
  EXPECT_EQ(kReferencePermutation[7], 13);
  EXPECT_EQ(kReferencePermutation[255], 180);

  // The gradient rule at z = 0: the first term is x for h < 8 or h = 12, 13 (else y), the
  // second y for h < 4 or h = 12, 13 (else z); bits 0 and 1 negate them.
  for (int32_t h = 0; h < 16; ++h) {
    const bool firstIsX = h < 8 || h == 12 || h == 13;
    const bool secondIsY = h < 4 || h == 12 || h == 13;
    float gx = firstIsX ? 1.0f : 0.0f;
    float gy = firstIsX ? 0.0f : 1.0f;
    if (h & 1) {
      gx = -gx;
      gy = -gy;
    }
    if (secondIsY) gy += (h & 2) ? -1.0f : 1.0f;
    EXPECT_EQ(kGradX[h], gx) << h;
    EXPECT_EQ(kGradY[h], gy) << h;
  }
}

TEST(NoiseTables, SeededTablesHaveTheirShapes) {
  for (int32_t seed : {607, 0, -7, 2047}) {
    SCOPED_TRACE(seed);
    const auto t = MakeTables(seed);
    for (int32_t k = 0; k < kNoiseSize; ++k) {
      ASSERT_TRUE(t->seedBytes[k] >= 0 && t->seedBytes[k] <= 255);
      ASSERT_EQ(t->cellHash[k], kBaseTable[k]);
      ASSERT_EQ(t->uniform[k], static_cast<float>(t->seedBytes[k]) / 255.0f);
    }
    int32_t perm[256];
    std::copy(t->lattice, t->lattice + 256, perm);
    std::sort(std::begin(perm), std::end(perm));
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(perm[i], i);
    for (int32_t i = 0; i < 258; ++i) ASSERT_EQ(t->lattice[256 + i], t->lattice[i]);

    // Sums of 26 uniform values minus 12.5: mean about 0.5.
    double sum = 0.0;
    for (float g : t->gauss) {
      ASSERT_TRUE(g >= -12.5f && g <= 13.5f);
      sum += g;
    }
    EXPECT_NEAR(sum / kNoiseSize, 0.5, 0.15);
  }
}

TEST(NoiseTables, StarTables) {
  const auto t = MakeTables(607);
  EXPECT_EQ(t->starCount[0], 1);
  EXPECT_EQ(t->starCount[255], 9);
  // Smallest n >= 1 whose cumulative Poisson probability (mean 4) reaches j / 255.
  for (int32_t j = 0; j < 256; ++j) {
    int32_t n = 0;
    double p = std::exp(-4.0);
    double cumulative = p;
    while (n < 1 || (n < 9 && cumulative < j / 255.0)) {
      ++n;
      p *= 4.0 / n;
      cumulative += p;
    }
    ASSERT_EQ(t->starCount[j], n) << j;
  }
  const double mean = std::accumulate(t->starCount, t->starCount + 256, 0.0) / 256.0;
  EXPECT_NEAR(mean, 4.0, 0.3);

  EXPECT_EQ(t->starFalloff[0], 1.0f / 256.0f);
  EXPECT_EQ(t->starFalloff[100], 0.0f);
  EXPECT_NEAR(t->starFalloff[50], 0.125 / 256.0, 1e-9);
  for (int32_t k = 1; k <= 100; ++k) ASSERT_LT(t->starFalloff[k], t->starFalloff[k - 1]);
}

TEST(NoiseTables, EveryBuildRewritesEverything) {
  NoiseTables t;
  std::memset(&t, 0x7f, sizeof t);
  BuildNoiseTables(t, 607);
  const auto fresh = MakeTables(607);
  EXPECT_EQ(std::memcmp(&t, fresh.get(), sizeof t), 0);
}

TEST(NoiseFunctions, ValueNoiseInterpolatesLatticeValuesLinearly) {
  const NoiseTables& t = T();
  for (int32_t i = 0; i < 300; i += 7) {
    const float x = static_cast<float>(i) + 0.25f * static_cast<float>(i % 4);
    const float y = static_cast<float>(3 * i % 500);
    const int32_t ix = static_cast<int32_t>(std::floor(x + 4096.0f)) & 255;
    const int32_t iy = static_cast<int32_t>(y + 4096.0f) & 255;
    const float c0 = t.uniform[t.lattice[t.lattice[ix] + iy]];
    const float c1 = t.uniform[t.lattice[t.lattice[(ix + 1) & 255] + iy]];
    const float f = x - std::floor(x);
    // No smoothing curve: along a lattice row the noise is the straight line between corners.
    EXPECT_NEAR(ValueNoise(t, x, y), c0 + (c1 - c0) * f, 1e-6f) << x << "," << y;
  }
  for (float x = 0.0f; x < 40.0f; x += 0.37f) {
    for (float y = 0.0f; y < 40.0f; y += 0.53f) {
      const float v = ValueNoise(t, x, y);
      ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    }
  }
  // The lattice repeats every 256 units.
  EXPECT_EQ(ValueNoise(t, 10.5f, 20.25f), ValueNoise(t, 266.5f, 532.25f));
}

TEST(NoiseFunctions, GradientNoiseVanishesOnTheLatticeAndStaysBounded) {
  const NoiseTables& t = T();
  for (int32_t i = -20; i < 300; i += 13) {
    EXPECT_EQ(GradientNoise(t, static_cast<float>(i), static_cast<float>(2 * i)), 0.0f);
  }
  float lo = 0.0f;
  float hi = 0.0f;
  for (float x = -5.0f; x < 30.0f; x += 0.11f) {
    for (float y = 0.0f; y < 30.0f; y += 0.17f) {
      const float v = GradientNoise(t, x, y);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  EXPECT_GE(lo, -1.01f);
  EXPECT_LE(hi, 1.01f);
  EXPECT_LT(lo, -0.3f);
  EXPECT_GT(hi, 0.3f);
}

// The point (x, y) after `steps` octave steps, and the samples taken on the way.
struct Walk {
  float x;
  float y;
  float samples[8];
};
Walk WalkOctaves(const NoiseTables& t, float x, float y, int32_t steps) {
  Walk w{x, y, {}};
  for (int32_t i = 0; i < steps; ++i) w.samples[i] = OctaveSample(t, w.x, w.y);
  return w;
}

TEST(NoiseFunctions, OctaveStepReflectsThenMovesOn) {
  const NoiseTables& t = T();
  float x = 12.5f;
  float y = 3.25f;
  const float u = x * kOctaveK1 + y * kOctaveK2;
  const float w = x * kOctaveK2 - y * kOctaveK1;
  EXPECT_EQ(OctaveSample(t, x, y), ValueNoise(t, w, u));
  EXPECT_EQ(x, (w + 0.0764f) * 1.9134f);
  EXPECT_EQ(y, (u + 723.453f) * 1.9134f);
}

TEST(NoiseFunctions, FbmRunsWholeOctavesThenAFractionalOne) {
  const NoiseTables& t = T();
  const float gain = 0.6f;
  const float x0 = 2040.0f;
  const float y0 = 1060.0f;
  const Walk walk = WalkOctaves(t, x0, y0, 7);
  float sum = 0.0f;
  float amplitude = 1.0f;
  for (int32_t i = 0; i < 7; ++i) {
    sum += (walk.samples[i] - 0.5f) * amplitude;
    amplitude *= gain;
  }
  EXPECT_EQ(Fbm(t, x0, y0, 7.0f, gain), sum);
  // Half an eighth octave, sampled at the eighth point without the reflection.
  const float half = sum + (ValueNoise(t, walk.x, walk.y) - 0.5f) * 0.5f * amplitude;
  EXPECT_EQ(Fbm(t, x0, y0, 7.5f, gain), half);
  EXPECT_NE(Fbm(t, x0, y0, 8.0f, gain), half);
  // Below one octave only the fraction counts.
  EXPECT_EQ(Fbm(t, x0, y0, 0.5f, gain), (ValueNoise(t, x0, y0) - 0.5f) * 0.5f * 1.0f);
  EXPECT_EQ(Fbm(t, x0, y0, 0.0f, gain), 0.0f);
}

TEST(NoiseFunctions, CascadeIsAProductOfOctaveFactors) {
  const NoiseTables& t = T();
  const float gain = 0.585f;
  const float x0 = 3.5f;
  const float y0 = 7.75f;
  for (bool centred : {true, false}) {
    SCOPED_TRACE(centred);
    const float bias = centred ? -0.5f : 0.0f;
    const Walk walk = WalkOctaves(t, x0, y0, 7);
    double product = 1.0;
    float amplitude = 1.0f;
    for (int32_t i = 0; i < 7; ++i) {
      product *= 1.0 + (walk.samples[i] + bias) * amplitude;
      amplitude *= gain;
    }
    EXPECT_NEAR(1.0 + CascadeFbm(t, x0, y0, 7.0f, centred, gain), product, 1e-5);
    const double factor = 1.0 + (ValueNoise(t, walk.x, walk.y) + bias) * 0.5f * amplitude;
    EXPECT_NEAR(1.0 + CascadeFbm(t, x0, y0, 7.5f, centred, gain), product * factor, 1e-5);
  }
}

TEST(NoiseFunctions, TextureNoise) {
  const NoiseTables& t = T();
  EXPECT_EQ(TextureNoise(t, 1.0f, 2.0f, 7.0f, 0, 0.585f), 0.5f);
  // One layer is the centred cascade at the point itself.
  const float r = CascadeFbm(t, 1.0f, 2.0f, 7.0f, true, 0.585f);
  const float acc = -(r - 0.4f) * 0.8f;
  EXPECT_EQ(TextureNoise(t, 1.0f, 2.0f, 7.0f, 1, 0.585f), 1.0f - 2.0f * ((acc - 0.5f) * (acc - 0.5f)));
  for (float x = 0.0f; x < 20.0f; x += 0.7f) {
    ASSERT_LE(TextureNoise(t, x, 2.0f * x, 7.0f, 5, 0.585f), 1.0f);
  }
}

TEST(NoiseFunctions, FarOutCoordinatesStayInsideTheTables) {
  const NoiseTables& t = T();
  const float far[] = {-1e30f, -3e9f, -4096.5f, -1.0f, 3e9f, 1e30f, INFINITY, -INFINITY, NAN};
  for (float x : far) {
    for (float y : far) {
      (void)ValueNoise(t, x, y);
      (void)GradientNoise(t, x, y);
      (void)Fbm(t, x, y, 7.5f, 1000.0f);
      (void)TextureNoise(t, x, y, 7.0f, 5, 500.0f);
    }
  }
  SUCCEED();  // the sanitizer builds check the reads
}

}  // namespace
}  // namespace vx
