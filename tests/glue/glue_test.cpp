#include "glue/glue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vx {
namespace {

constexpr int32_t kPerChannelModes[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 17,
                                        18, 19, 20, 21, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35,
                                        36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 52, 58, 62, 64,
                                        65, 66, 67, 68, 69};

float Unit(int32_t v) { return static_cast<float>(v) / 32768.0f; }
Rgba Px(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
Rgba Grey(int32_t v) { return Px(Unit(v), Unit(v), Unit(v)); }
int32_t Fixed(float v) { return static_cast<int32_t>(v * 32768.0f); }

// The per-channel formulas written out again in plain 32-bit arithmetic, which is exact for
// inputs in 0..32768.
int32_t Inv(int32_t x) { return 32768 - x; }
int32_t Clamp(int32_t x) { return x < 0 ? 0 : x > 32768 ? 32768 : x; }
int32_t Hl(int32_t a, int32_t b) { return a < 16384 ? (a * b) >> 14 : 32768 - ((Inv(a) * Inv(b)) >> 14); }
int32_t Pin(int32_t a, int32_t b) {
  if (a < 16384) return b < 2 * a ? b : 2 * a;
  return b > 2 * a - 32768 ? b : 2 * a - 32768;
}
float DxRef(float a, float b) {
  float v = b > a ? (b > 0 ? a / (2 * b) : 1.0f) : (a > 0 ? 1.0f - b / (2 * a) : 1.0f);
  return v > 1.0f ? 1.0f : v;
}

int32_t Reference(int32_t mode, int32_t t, int32_t s) {
  const float T = Unit(t), S = Unit(s);
  switch (mode) {
    case 2: {
      int32_t k = s < 16384 ? s / 2 : 16384 - s / 2;
      return (k * t + (16384 - k) * s) >> 14;
    }
    case 3: return std::min(32768, t + ((s * t) >> 15));
    case 4:
    case 14: return (Inv(s) * t + Inv(t) * s) >> 15;
    case 5: return std::max(t, s);
    case 6: return std::min(t, s);
    case 7: return std::min(32768, t + s);
    case 8: return std::max(0, t - s);
    case 9: return (s * t) >> 15;
    case 10: return t + ((Inv(t) * s) >> 15);
    case 11: return Hl(t, s);
    case 12: return Hl(s, t);
    case 13: {
      int32_t a = Inv((s * t) >> 15);
      a = (a * a) >> 15;
      int32_t w = Inv(a), q = Inv((Inv(t) * s) >> 15) - t;
      return w < 16384 ? (Inv((q * q) >> 15) * w) >> 14 : 32768 - ((((q * q) >> 15) * a) >> 14);
    }
    case 17: {
      int32_t v = s + 2 * t - 32768;
      return t < 16384 ? std::max(0, v) : std::min(32768, v);
    }
    case 18: return Pin(t, s);
    case 19: return Pin(s, t);
    case 20: {
      int32_t a8 = std::min(255, ((t + 1) >> 7) & 511), b8 = std::min(255, ((s + 1) >> 7) & 511);
      int32_t v = a8 < 128 ? ((b8 - 255) * 256) / (2 * a8 + 1) + 255 : (b8 * 256) / (511 - 2 * a8);
      return v < 0 ? 0 : v < 255 ? (v << 7) | (v >> 1) : 32768;
    }
    case 21: return Clamp(2 * t - s);
    case 24: return 32768 - std::abs(t + s - 32768);
    case 25: return Clamp(32768 - std::abs((t - 16384) * (t - 16384) / 8192 - (s - 16384) * (s - 16384) / 8192));
    case 26: return std::abs(t - s);
    case 27: {
      if (t < 16384) return (s * t + ((s * s) / 32768) * (16384 - t)) >> 14;
      int32_t i = 255 - s / 128, j = t / 128;
      return (255 - (((i * i / 256) * (j - 130) + (258 - j) * i) >> 7)) * 128;
    }
    case 30: return t == 32768 ? 32768 : Clamp((s * 32768) / (32768 - t));
    case 31: return Clamp(((s - 32768) * 32768) / (t + 1) + 32768);
    case 32: return (t * t + Inv(t) * s) >> 15;
    case 33: return ((t - s + 32768) * s) >> 15;
    case 34: return ((s - t + 32768) * t) >> 15;
    case 35: return (s * s + Inv(s) * t) >> 15;
    case 36: return t & s;
    case 37: return t | s;
    case 38: return t ^ s;
    case 39: {
      float p = static_cast<float>(s * t) / 1073741824.0f;
      return static_cast<int32_t>((2 - p) * 32768 * p);
    }
    case 40: return Pin(Pin(s, t), Pin(s, Inv(t)));
    case 41: return Pin(Pin(t, s), Pin(t, Inv(s)));
    case 42: return Pin(Hl(s, t), Inv(Hl(t, Inv(s))));
    case 43: return Pin(Hl(s, Inv(t)), Inv(Hl(Inv(t), Inv(s))));
    case 44: return Pin(Hl(t, s), Hl(s, t));
    case 45: return Pin(Hl(s, t), Hl(t, s));
    case 52: return t + s > 32768 ? 32768 : 0;
    case 58: return static_cast<int32_t>(DxRef(Unit(s), Unit(t)) * 32768);
    case 62: {
      float f = 1 - static_cast<float>(Inv(s) * Inv(t)) / 1073741824.0f;
      return static_cast<int32_t>(f * f * 32768);
    }
    case 64: return static_cast<int32_t>((1 - S <= 0 ? 1.0f : std::min(1.0f, T * T / (1 - S))) * 32768);
    case 65: return static_cast<int32_t>((1 - T <= 0 ? 1.0f : std::min(1.0f, S * S / (1 - T))) * 32768);
    case 66:
    case 67: {
      float a = mode == 66 ? T : S, b = mode == 66 ? S : T;
      if (1 - b <= 0) return 32768;
      float v = 0.5f * (a * a) / (1 - b);
      if (v > 0.5f) v = 1 - 0.25f / v;
      return static_cast<int32_t>(v * 32768);
    }
    case 68: return t + s > 32768 ? 65536 - (t + s) : t + s;
    case 69: {
      int32_t v = t > 16384 ? Inv(t) : t;
      return s <= 16384 ? Inv(v) : v;
    }
  }
  ADD_FAILURE() << "no reference for mode " << mode;
  return 0;
}

const std::vector<int32_t> kGrid = {0, 1, 127, 4096, 10000, 16383, 16384, 16385, 20000, 24576, 32767, 32768};

TEST(GlueChannelModes, MatchTheReferenceFormulasOnAGrid) {
  const size_t n = kGrid.size();
  for (int32_t mode : kPerChannelModes) {
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        // Each channel gets its own pair, so a mixed-up channel shows too.
        const int32_t t[3] = {kGrid[a], kGrid[b], kGrid[(a + b) % n]};
        const int32_t s[3] = {kGrid[b], kGrid[(a + 3) % n], kGrid[a]};
        const Rgba r = Glue(Px(Unit(t[0]), Unit(t[1]), Unit(t[2]), 0.75f),
                            Px(Unit(s[0]), Unit(s[1]), Unit(s[2])), mode);
        const float got[3] = {r.red, r.green, r.blue};
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(got[c] * 32768.0f, static_cast<float>(Reference(mode, t[c], s[c])))
              << "mode " << mode << " t " << t[c] << " s " << s[c];
        }
        ASSERT_EQ(r.alpha, 0.75f);
      }
    }
  }
}

// A few values worked out by hand, guarding the reference formulas themselves.
TEST(GlueChannelModes, HandWorkedValues) {
  const struct {
    int32_t mode, t, s, r;
  } cases[] = {
      {2, 32768, 16384, 24576},  {4, 32768, 32768, 0},      {4, 32768, 0, 32768},
      {9, 16384, 16384, 8192},   {10, 16384, 16384, 24576}, {13, 32768, 32768, 32768},
      {13, 0, 0, 0},             {20, 16384, 16384, 16448}, {25, 32768, 0, 32768},
      {25, 32768, 16384, 0},     {27, 8192, 16384, 12288},  {27, 16384, 16384, 16256},
      {30, 16384, 8192, 16384},  {30, 32768, 0, 32768},     {31, 32767, 0, 0},
      {39, 16384, 16384, 14336}, {39, 32768, 32768, 32768}, {52, 16384, 16384, 0},
      {52, 16385, 16384, 32768}, {58, 16384, 32768, 24576}, {58, 32768, 16384, 8192},
      {62, 16384, 16384, 18432}, {64, 16384, 16384, 16384}, {64, 8192, 32768, 32768},
      {66, 16384, 16384, 8192},  {66, 32768, 16384, 24576}, {68, 24576, 16384, 24576},
      {69, 16384, 0, 16384},     {69, 16384, 32768, 16384}, {69, 20000, 20000, 12768},
  };
  for (const auto& c : cases) {
    const Rgba r = Glue(Grey(c.t), Grey(c.s), c.mode);
    EXPECT_EQ(Fixed(r.red), c.r) << "mode " << c.mode << " t " << c.t << " s " << c.s;
  }
}

TEST(GlueChannelModes, GreyOnGreyStaysGrey) {
  for (int32_t mode : kPerChannelModes) {
    for (int32_t t : {0, 5000, 16384, 30000, 32768, 50000}) {
      for (int32_t s : {0, 12000, 16384, 32768}) {
        const Rgba r = Glue(Grey(t), Grey(s), mode);
        EXPECT_EQ(r.red, r.green) << mode;
        EXPECT_EQ(r.red, r.blue) << mode;
      }
    }
  }
}

TEST(GlueChannelModes, DifferenceAndExclusionAgree) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 40000u) / 32768.0f;
  };
  for (int k = 0; k < 500; ++k) {
    const Rgba t = Px(next(), next(), next()), s = Px(next(), next(), next());
    EXPECT_EQ(Glue(t, s, 4), Glue(t, s, 14));
  }
}

TEST(GlueChannelModes, RenderedValuesAboveOneUseWideArithmetic) {
  // ace with t = 2.0: (t*t + inv(t)*s) >> 15 = 131072 - s; t*t alone is past 32 bits.
  EXPECT_EQ(Glue(Grey(65536), Grey(16384), 32).red, 3.5f);
  // cross with t = 3.0: the square is far past 32 bits and the result clamps to 0.
  EXPECT_EQ(Glue(Grey(98304), Grey(16384), 25).red, 0.0f);
  // superlay with t = 3.0, worked in 64 bits.
  {
    const int64_t t = 98304, s = 16384;
    int64_t a = 32768 - ((s * t) >> 15);
    a = (a * a) >> 15;
    const int64_t w = 32768 - a, q = 32768 - (((32768 - t) * s) >> 15) - t;
    const int64_t r = w < 16384 ? ((32768 - ((q * q) >> 15)) * w) >> 14 : 32768 - ((((q * q) >> 15) * a) >> 14);
    EXPECT_EQ(Glue(Grey(98304), Grey(16384), 13).red, static_cast<float>(r) / 32768.0f);
  }
  // dodge: t above 1.0 makes the quotient negative, clamped to 0.
  EXPECT_EQ(Glue(Grey(40000), Grey(16384), 30).red, 0.0f);
}

TEST(GlueFrame, NormalTruncatesToFifteenBits) {
  const Rgba r = Glue(Px(0.5f, 0.25f, 1.0f, 0.5f), Px(0.3f, 0.3f, 0.3f), kGlueNormal);
  EXPECT_EQ(r, Px(0.5f, 0.25f, 1.0f, 0.5f));
  EXPECT_EQ(Glue(Px(0.1f, 0.1f, 0.1f), Grey(0), 1).red, 3276.0f / 32768.0f);
  EXPECT_EQ(Glue(Px(0.1f, 0.1f, 0.1f), Grey(0), 1).red, 0.0999755859375f);
}

TEST(GlueFrame, IdsOutsideTheCatalogueCompositeLikeNormal) {
  const Rgba t = Px(0.7f, 0.2f, 0.45f, 0.9f), s = Px(0.1f, 0.8f, 0.3f, 1.0f);
  const Rgba normal = Glue(t, s, 1);
  for (int32_t mode : {0, 70, -1, 1000, INT32_MIN, INT32_MAX}) EXPECT_EQ(Glue(t, s, mode), normal) << mode;
}

TEST(GlueFrame, NonFiniteAndHugeRenderingsGiveFiniteResults) {
  const Rgba bad = Px(std::nanf(""), 1e30f, -1e30f);
  for (int32_t mode = 1; mode <= 69; ++mode) {
    const Rgba r = Glue(bad, Px(0.5f, 0.5f, 0.5f), mode);
    if (mode == kGlueStarbright) continue;  // scales the input floats themselves
    EXPECT_TRUE(std::isfinite(r.red) && std::isfinite(r.green) && std::isfinite(r.blue)) << mode;
  }
}

TEST(GlueFrame, NegativeChannelsCountAsZero) {
  // burn divides by t + 1: a rendering of -1/32768 must not reach a zero divisor.
  const Rgba negative = Px(-1.0f / 32768.0f, -0.5f, -3.0f), zero = Px(0.0f, 0.0f, 0.0f);
  for (int32_t mode = 1; mode <= 69; ++mode) {
    // starbright and 64..67 read the input floats themselves, with no integer divisor
    if (mode == kGlueStarbright || (mode >= 64 && mode <= 67)) continue;
    EXPECT_EQ(Glue(negative, Grey(20000), mode), Glue(zero, Grey(20000), mode)) << mode;
  }
}

TEST(GlueStarbright, BrightnessBecomesCoverage) {
  const struct {
    Rgba t, want;
  } cases[] = {
      {Px(0.5f, 0.25f, 0.0f), Px(1.0f, 0.5f, 0.0f, 0.5f)},
      {Px(0.0f, 0.0f, 0.0f), Px(0.0f, 0.0f, 0.0f, 0.0f)},
      {Px(2.0f, 1.0f, 0.0f), Px(2.0f, 1.0f, 0.0f, 1.0f)},
      {Px(0.1f, 0.2f, 0.4f, 0.3f), Px(0.25f, 0.5f, 1.0f, 0.4f)},
  };
  for (const auto& c : cases) EXPECT_EQ(Glue(c.t, Px(0.3f, 0.6f, 0.9f), kGlueStarbright), c.want);
}

TEST(GluePixelModes, BrightAndDimCompareMaskedLumas) {
  // Lumas 77*t.r + 150*t.g + 28*t.b that differ only in the low 8 bits count as equal.
  const Rgba t = Px(Unit(100), Unit(0), Unit(0));  // luma 7700 -> 7680
  const Rgba s = Px(Unit(0), Unit(0), Unit(275));  // luma 7700 -> 7680
  EXPECT_EQ(Glue(t, s, 28), Glue(t, s, 1));
  EXPECT_EQ(Glue(t, s, 29), Glue(t, s, 1));
  const Rgba dark = Grey(1000), light = Grey(30000);
  EXPECT_EQ(Glue(dark, light, 28).red, light.red);
  EXPECT_EQ(Glue(light, dark, 28).red, light.red);
  EXPECT_EQ(Glue(dark, light, 29).red, dark.red);
  EXPECT_EQ(Glue(light, dark, 29).red, dark.red);
  EXPECT_EQ(Glue(dark, light, 29).alpha, 1.0f);
}

TEST(GluePixelModes, DirectionalMixesTakeTheirWeightsFromTheInputs) {
  const int32_t t[3] = {32768, 0, 16384}, s[3] = {8192, 24576, 32768};
  const Rgba T = Px(Unit(t[0]), Unit(t[1]), Unit(t[2])), S = Px(Unit(s[0]), Unit(s[1]), Unit(s[2]));
  auto mix = [](int32_t x, int32_t y, int32_t w) { return ((32768 - w) * x + w * y) >> 15; };
  const struct {
    int32_t mode;
    const int32_t* weights;
    int order[3];
  } cases[] = {
      {48, t, {1, 2, 0}}, {49, t, {2, 0, 1}}, {50, s, {1, 2, 0}}, {51, s, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    const Rgba r = Glue(T, S, c.mode);
    const float got[3] = {r.red, r.green, r.blue};
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(Fixed(got[n]), mix(t[n], s[n], c.weights[c.order[n]])) << c.mode << " channel " << n;
    }
  }
}

TEST(GluePixelModes, ColourModelModesKeepGreysNeutralWhereTheyShould) {
  // color, luminance, saturation and hue of a grey on a grey give a grey of the luma asked for.
  const Rgba t = Grey(8192), s = Grey(24576);
  for (int32_t mode : {15, 16, 22, 23}) {
    const Rgba r = Glue(t, s, mode);
    EXPECT_EQ(r.red, r.green) << mode;
    EXPECT_EQ(r.green, r.blue) << mode;
  }
  // color takes the luma of the source: (luma >> 8) of a grey 24576 is 24480.
  EXPECT_NEAR(Glue(t, s, 15).red, 24480.0f / 32768.0f, 2.0f / 32768.0f);
  EXPECT_NEAR(Glue(t, s, 16).red, (8192 * 255 >> 8) / 32768.0f, 2.0f / 32768.0f);
}

TEST(GluePixelModes, ColourTakesHueFromTheRenderingAndLumaFromTheSource) {
  const Rgba red = Px(1.0f, 0.0f, 0.0f), grey = Grey(16384);
  const Rgba r = Glue(red, grey, 15);
  EXPECT_GT(r.red, r.green);
  EXPECT_EQ(r.green, r.blue);
  // its luma 0.28 r + 0.52 g + 0.2 b matches the source's masked luma
  EXPECT_NEAR(0.28f * r.red + 0.52f * r.green + 0.2f * r.blue, (16384 * 255 >> 8) / 32768.0f, 1e-3f);
}

TEST(GluePixelModes, HslModesOnGreys) {
  // Greys have saturation 0 and half-lightness luma 0.5, which pins each mode's weights.
  const struct {
    int32_t mode, t, s, want;
    const char* why;
  } cases[] = {
      {46, 16384, 6000, 6000, "wax: no saturation, no weight: the source"},
      {47, 16384, 6000, 16384, "wane: no saturation at mid lightness: the rendering"},
      {47, 32768, 6000, 6000, "wane: white has no weight"},
      {53, 24576, 8192, 8192, "frontal: the darker lightness"},
      {53, 4096, 30000, 4096, "frontal: the darker lightness"},
      {59, 16320, 16384, 16384, "sinister: equal lumas give the middle"},
      {60, 16384, 16384, 14336, "anterior: multibright of the lumas, 0.25 -> 0.4375"},
      {61, 16384, 16384, 14336, "posterior: the same for equal greys"},
      {60, 32768, 0, 32768, "anterior: a white rendering keeps its luma"},
      {61, 32768, 0, 0, "posterior: a black source keeps its luma"},
  };
  for (const auto& c : cases) {
    const Rgba r = Glue(Grey(c.t), Grey(c.s), c.mode);
    EXPECT_NEAR(Fixed(r.red), c.want, 2) << c.why;
    EXPECT_EQ(r.red, r.green) << c.why;
    EXPECT_EQ(r.green, r.blue) << c.why;
  }
}

TEST(GluePixelModes, ColourModelModesTakeEachPartFromTheRightPixel) {
  // Worked by hand from the colour models: pure red has hue 1, saturation 1, half-lightness
  // luma 0.28; a grey 0.5 has luma 0.5 and masked luma 16320/32768; dark green (0, 0.25, 0)
  // has hue 1/3, lightness 0.125, luma 0.13; blue's half-lightness luma is 0.2.
  const Rgba red = Px(1.0f, 0.0f, 0.0f), grey = Grey(16384), quarter = Grey(8192);
  const Rgba blue = Px(0.0f, 0.0f, 1.0f), darkGreen = Px(0.0f, 0.25f, 0.0f);
  const Rgba darkRed = Px(0.5f, 0.0f, 0.0f);
  const struct {
    int32_t mode;
    Rgba t, s;
    int32_t want[3];
    const char* why;
  } cases[] = {
      {16, red, grey, {9856, 9856, 9856}, "luminance: the source's grey at the rendering's luma"},
      {16, grey, red, {32768, 9923, 9923}, "luminance: the source's red at the grey's luma"},
      {16, red, blue, {4128, 4128, 32768}, "luminance: the source's blue at red's luma"},
      {22, red, grey, {32767, 10012, 10012}, "saturation: the rendering's saturation on the grey"},
      {22, grey, red, {9175, 9175, 9175}, "saturation: none from the grey, luma 0.28 of red"},
      {22, blue, darkGreen, {0, 8192, 0}, "saturation: hue and luma stay the source's"},
      {23, red, grey, {16384, 16384, 16384}, "hue: a grey source has no saturation to give"},
      {23, grey, red, {32768, 0, 0}, "hue: hue 0 of the grey with red's saturation and luma"},
      {23, blue, darkGreen, {0, 0, 21299}, "hue: blue at dark green's luma 0.13"},
      {53, red, quarter, {8704, 7680, 7680}, "frontal: weight 15/16 toward the grey, lightness 0.25"},
      {53, darkRed, grey, {8704, 7680, 7680}, "frontal: the rendering's lightness weighs in too"},
      {59, red, grey, {32768, 19974, 19974}, "sinister: lightness for luma Dx(0.498, 0.28)"},
      {60, red, grey, {30474, 0, 0}, "anterior: the rendering's hue at luma 0.2604"},
      {61, red, grey, {8532, 8532, 8532}, "posterior: the source's grey at luma 0.2604"},
  };
  for (const auto& c : cases) {
    const Rgba r = Glue(c.t, c.s, c.mode);
    const float got[3] = {r.red, r.green, r.blue};
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(Fixed(got[n]), c.want[n], 1) << c.why << ", channel " << n;
  }
}

TEST(GluePixelModes, WaxFollowsTheRenderingsSaturation) {
  // A fully saturated mid-lightness red has weight 1 in wax and 0 in wane.
  const Rgba red = Px(1.0f, 0.0f, 0.0f), source = Px(0.2f, 0.4f, 0.6f);
  EXPECT_EQ(Glue(red, source, 46), Glue(red, source, 1));
  const Rgba wane = Glue(red, source, 47);
  EXPECT_EQ(Fixed(wane.red), Fixed(source.red));
  EXPECT_EQ(Fixed(wane.blue), Fixed(source.blue));
}

TEST(GluePixelModes, LabModesStayOnTheUnitScale) {
  // Renderings above 1.0 are limited before the table lookup; the inverse table only holds
  // colours, so every result lies in 0..1.
  const float v[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 2.5f};
  for (int32_t mode = 54; mode <= 57; ++mode) {
    for (float a : v) {
      for (float b : v) {
        const Rgba r = Glue(Px(a, b, 0.3f), Px(std::min(b, 1.0f), 0.6f, std::min(a, 1.0f)), mode);
        for (float c : {r.red, r.green, r.blue}) {
          EXPECT_GE(c, 0.0f) << mode;
          EXPECT_LE(c, 1.0f) << mode;
        }
      }
    }
  }
}

TEST(GluePixelModes, ParietalDarkensAndTemporalLightensGreys) {
  // Lightness multiplied (parietal) or screened (temporal); the tables' grid costs a little.
  for (int32_t t : {0, 8192, 16384, 24576, 32768}) {
    for (int32_t s : {0, 8192, 16384, 24576, 32768}) {
      const float darker = Unit(std::min(t, s)), lighter = Unit(std::max(t, s));
      EXPECT_LE(Glue(Grey(t), Grey(s), 54).green, darker + 0.05f) << t << " " << s;
      EXPECT_GE(Glue(Grey(t), Grey(s), 55).green, lighter - 0.05f) << t << " " << s;
    }
  }
}

}  // namespace
}  // namespace vx
