// The vector bodies against the one-point reference, bit for bit, on every instruction set
// that this build compiles and this machine runs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hwy/highway.h"
#include "hwy/targets.h"
#include "render/nebulae.h"
#include "render/noise.h"
#include "render/star_field.h"
#include "render/synthesis_rows.h"
#include "render_test_support.h"

namespace vx {
namespace {

// The set includes a negative seed, which wraps to a large unsigned value when it is cast for
// MakePoints.
constexpr int32_t kSeeds[] = {67676767, 1, -5, 1234};

// Equal bits, or both not a number.
bool SameBits(float a, float b) {
  // The sign and payload bits of a NaN may depend on the instruction that made it, so they are not
  // compared.
  if (std::isnan(a) && std::isnan(b)) return true;
  // Comparing bits also tells 0.0 from -0.0, which == would treat as equal.
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Points of every kind the callers make and some they do not: small and large, negative,
// on and beside lattice lines, at the ends of the integer range, infinite and not a number.
// An odd count leaves a partial vector at the end.
struct Points {
  // Parallel arrays: point i is (x[i], y[i]), so both must keep the same length.
  std::vector<float> x, y;
};

// Starts with all 17 * 17 = 289 pairs of the special values, then adds random points until there
// are count of them. A count below 289 still gives the 289 pairs, and an even total gets one more
// point. The generator is seeded afresh on each call, so within a run every instruction set sees
// the same points for the same seed.
Points MakePoints(uint32_t seed, int32_t count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> near(-20.0f, 300.0f);
  std::uniform_real_distribution<float> far(-4000.0f, 60000.0f);
  std::uniform_int_distribution<int32_t> lattice(-300, 300);
  Points p;
  // 0.99999994 is the largest float below 1 and 2147483520 the largest below 2^31. -2147483648
  // still fits in int32_t, while 3.0e9 and beyond do not, so conversion to integer is tested on
  // both sides of its limits.
  const float special[] = {0.0f,       -0.0f,         1.0f,          -1.0f,     255.0f,
                           256.0f,     0.99999994f,   -0.99999994f,  4096.0f,   -4095.5f,
                           2147483520.0f, -2147483648.0f, 3.0e9f,    -3.0e9f,   1.0e30f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  for (float a : special) {
    for (float b : special) {
      p.x.push_back(a);
      p.y.push_back(b);
    }
  }
  while (static_cast<int32_t>(p.x.size()) < count) {
    switch (rng() % 3) {
      case 0: p.x.push_back(near(rng)); p.y.push_back(near(rng)); break;
      case 1: p.x.push_back(far(rng)); p.y.push_back(far(rng)); break;
      default:
        p.x.push_back(static_cast<float>(lattice(rng)));
        // x sits exactly on a lattice line, while y lies between 0.02 below and 0.3 above one.
        p.y.push_back(static_cast<float>(lattice(rng)) + near(rng) * 1e-3f);
        break;
    }
  }
  if (p.x.size() % 2 == 0) {
    p.x.push_back(17.25f);
    p.y.push_back(3.5f);
  }
  return p;
}

// Runs body once on every instruction set compiled in and supported here, checking that the
// dispatch really went there.
template <typename Body>
void OnEveryTarget(Body body) {
  // Lists only the targets that were compiled in and that this processor supports, so the number
  // of rounds depends on the machine.
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    // Without this check a dispatch that ignored the restriction would run the same body every
    // round and still pass.
    ASSERT_EQ(std::string(SynthesisTarget()), hwy::TargetName(target));
    // A failed ASSERT inside body returns from body alone, so the remaining targets are still run.
    body();
  }
  // Passing 0 lifts the restriction, so later tests get the normal choice of target again.
  hwy::SetSupportedTargetsForTest(0);
}

// Pairs a vector body and its shape with the one-point function it must reproduce. reference is a
// plain function pointer, so the lambdas in the table cannot capture anything and get the tables
// and shape as arguments.
struct NoiseCase {
  const char* name;
  NoiseBody body;
  NoiseShape shape;
  float (*reference)(const NoiseTables&, const NoiseShape&, float, float);
};

// The shape values are octaves, gain, layers and centred, in that order. Octave counts of 7.5 and
// 6.3 stand beside the whole count of 7 so that fractional counts are compared too. The value and
// gradient cases leave the shape empty because their references do not read it.
const NoiseCase kNoiseCases[] = {
    {"value", NoiseBody::kValue, {}, [](const NoiseTables& t, const NoiseShape&, float x, float y) {
       return ValueNoise(t, x, y);
     }},
    {"gradient", NoiseBody::kGradient, {}, [](const NoiseTables& t, const NoiseShape&, float x, float y) {
       return GradientNoise(t, x, y);
     }},
    {"fbm 7", NoiseBody::kFbm, {7.0f, 0.6f, 0, false}, [](const NoiseTables& t, const NoiseShape& s, float x, float y) {
       return Fbm(t, x, y, s.octaves, s.gain);
     }},
    {"fbm 7.5", NoiseBody::kFbm, {7.5f, 0.45f, 0, false}, [](const NoiseTables& t, const NoiseShape& s, float x, float y) {
       return Fbm(t, x, y, s.octaves, s.gain);
     }},
    {"cascade centred", NoiseBody::kCascadeFbm, {7.0f, 0.585f, 0, true},
     [](const NoiseTables& t, const NoiseShape& s, float x, float y) {
       return CascadeFbm(t, x, y, s.octaves, s.centred, s.gain);
     }},
    {"cascade 6.3", NoiseBody::kCascadeFbm, {6.3f, 0.5f, 0, false},
     [](const NoiseTables& t, const NoiseShape& s, float x, float y) {
       return CascadeFbm(t, x, y, s.octaves, s.centred, s.gain);
     }},
    {"texture", NoiseBody::kTexture, {7.0f, 0.585f, 5, true},
     [](const NoiseTables& t, const NoiseShape& s, float x, float y) {
       return TextureNoise(t, x, y, s.octaves, s.layers, s.gain);
     }},
};

TEST(VectorBodies, NoiseMatchesTheReferenceBitForBit) {
  OnEveryTarget([] {
    for (int32_t seed : kSeeds) {
      const auto t = MakeTables(seed);
      // 3001 points are the 289 special pairs and 2712 random ones.
      const Points p = MakePoints(static_cast<uint32_t>(seed), 3001);
      std::vector<float> out(p.x.size());
      for (const NoiseCase& c : kNoiseCases) {
        SCOPED_TRACE(c.name);
        NoisePoints(*t, c.body, c.shape, p.x.data(), p.y.data(), out.data(), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i) {
          const float want = c.reference(*t, c.shape, p.x[i], p.y[i]);
          ASSERT_TRUE(SameBits(out[i], want))
              << "seed " << seed << " at (" << p.x[i] << ", " << p.y[i] << "): " << out[i] << " vs " << want;
        }
      }
    }
  });
}

TEST(VectorBodies, StarLightMatchesTheReferenceBitForBit) {
  Settings dense = Factory();
  dense.density = 100;  // cells of 4 units: every neighbour cell is visited
  Settings large = Factory();
  large.starScale = 100;
  large.depth = 90;
  const struct {
    const char* name;
    StarParams params;
  } cases[] = {
      {"factory", DeriveStarParams(Factory(), 1)},
      {"factory at preview scale 4", DeriveStarParams(Factory(), 4)},
      {"dense", DeriveStarParams(dense, 1)},
      {"large stars", DeriveStarParams(large, 1)},
  };
  // The parameter sets are derived once, outside the loop over targets, so each target gets
  // identical input and any difference comes from StarLightPoints.
  OnEveryTarget([&] {
    for (int32_t seed : kSeeds) {
      const auto t = MakeTables(seed);
      // The added 7 gives this test other points than the noise test has for the same seed.
      Points p = MakePoints(static_cast<uint32_t>(seed) + 7, 20001);
      // Rows of consecutive pixels, as the star pass asks for them.
      for (int32_t i = 0; i < 4000; ++i) {
        // The 4000 points form 8 rows of 500 pixels, x from 1000 to 1499 and y from 200 to 207; i
        // = 1234 gives (1234, 202). An even number is added to 20001, so the total stays odd.
        p.x.push_back(static_cast<float>(1000 + i % 500));
        p.y.push_back(static_cast<float>(200 + i / 500));
      }
      std::vector<StarLight> out(p.x.size());
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StarParams& s = c.params;
        StarLightPoints(*t, s, p.x.data(), p.y.data(), out.data(), static_cast<int32_t>(out.size()));
        int32_t lit = 0;
        for (size_t i = 0; i < out.size(); ++i) {
          const StarLight want = StarColour(*t, p.x[i], p.y[i], s.cellSize, s.sizeFactor, s.intensity, s.depthBias);
          ASSERT_TRUE(SameBits(out[i].red, want.red) && SameBits(out[i].green, want.green) &&
                      SameBits(out[i].blue, want.blue))
              << "seed " << seed << " at (" << p.x[i] << ", " << p.y[i] << ")";
          lit += want.green != 0.0f;
        }
        // If nearly all points were dark, matching zeros would prove little about the star
        // arithmetic.
        EXPECT_GT(lit, 20);  // the points do meet stars
      }
    }
  });
}

TEST(VectorBodies, NebulaRowMatchesTheReferenceBitForBit) {
  Settings scripted = Factory();
  scripted.contrast = 180;  // the second shaping case
  scripted.a = 100;
  Settings clear = Factory();
  clear.a = clear.b = 0;
  const Settings settings[] = {Factory(), scripted, clear};
  OnEveryTarget([&] {
    for (int32_t seed : kSeeds) {
      const auto t = MakeTables(seed);
      const Points p = MakePoints(static_cast<uint32_t>(seed) + 3, 1501);
      for (const Settings& s : settings) {
        const NebulaParams params = DeriveNebulaParams(s);
        std::vector<Rgba> row(p.x.size());
        for (size_t i = 0; i < row.size(); ++i) {
          // Gives each pixel a star colour that depends on its position, so a result mixed up
          // between lanes would show. Red climbs from 0 to 2.99 and starts again every 300 pixels,
          // while blue falls from 2.5 to 1.0 at the last index, 1500.
          row[i] = {0.01f * static_cast<float>(i % 300), 0.5f, 2.5f - 0.001f * static_cast<float>(i), 1.0f};
        }
        // NebulaRow overwrites row in place, so the reference needs this copy of the star light
        // that went in.
        const std::vector<Rgba> stars = row;
        // One row at a time, each at its own y, as the nebula pass calls it.
        for (size_t first = 0; first < row.size(); first += 100) {
          const int32_t count = static_cast<int32_t>(std::min<size_t>(100, row.size() - first));
          // One y serves the whole piece, so only p.y[first] is used and the other y values are
          // skipped. The 1501 pixels make 15 pieces of 100 and a last one of a single pixel, the
          // shortest row there can be.
          NebulaRow(*t, params, p.x.data() + first, p.y[first], row.data() + first, count);
          for (int32_t k = 0; k < count; ++k) {
            const size_t i = first + static_cast<size_t>(k);
            const Rgba want = NebulaPixel(*t, params, p.x[i], p.y[first], stars[i]);
            ASSERT_TRUE(SameBits(row[i].red, want.red) && SameBits(row[i].green, want.green) &&
                        SameBits(row[i].blue, want.blue) && row[i].alpha == 1.0f)
                << "seed " << seed << " at (" << p.x[i] << ", " << p.y[first] << ")";
          }
        }
      }
    }
  });
}

// The comparisons above would see contracted arithmetic: value noise worked with fused
// multiply-adds, as a compiler or library allowed to contract would, differs from the
// reference at many points, while every instruction set matches the reference everywhere.
TEST(VectorBodies, FusedArithmeticWouldNotPass) {
  const NoiseTables& t = T();
  auto fused = [&t](float x, float y) {
    // 4096 is 16 * 256, so the shift leaves the index modulo 256 unchanged while making the random
    // points positive, where truncation equals rounding down. For x = -0.5 it gives 4095.5, hence
    // index 255 and fraction 0.5.
    const float xs = x + 4096.0f, ys = y + 4096.0f;
    const int32_t ix = static_cast<int32_t>(xs) & 255, iy = static_cast<int32_t>(ys) & 255;
    const int32_t ix1 = (ix + 1) & 255, iy1 = (iy + 1) & 255;
    const float fx = xs - std::floor(xs), fy = ys - std::floor(ys);
    auto corner = [&t](int32_t a, int32_t b) { return t.uniform[t.lattice[t.lattice[a] + b]]; };
    // std::fma rounds once, after the addition, whereas a separate multiply and add round twice;
    // that last-bit difference is what the test counts.
    const float a = std::fma(corner(ix1, iy) - corner(ix, iy), fx, corner(ix, iy));
    const float b = std::fma(corner(ix1, iy1) - corner(ix, iy1), fx, corner(ix, iy1));
    return std::fma(b - a, fy, a);
  };
  const Points p = MakePoints(99, 5001);
  int32_t differ = 0;
  // The special points must be left out here because fused casts to int32_t, which is undefined
  // for 3.0e9, infinity or NaN.
  for (size_t i = 289; i < p.x.size(); ++i) {  // past the special points
    differ += !SameBits(fused(p.x[i], p.y[i]), ValueNoise(t, p.x[i], p.y[i]));
  }
  // 5001 - 289 = 4712 points are compared, and more than 100 must differ for the bitwise tests to
  // be a real guard against contraction.
  EXPECT_GT(differ, 100);
  OnEveryTarget([&] {
    std::vector<float> out(p.x.size());
    // Unlike the fused loop, this covers all points, the special ones included.
    NoisePoints(t, NoiseBody::kValue, {}, p.x.data(), p.y.data(), out.data(), static_cast<int32_t>(out.size()));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(SameBits(out[i], ValueNoise(t, p.x[i], p.y[i]))) << i;
  });
}

TEST(VectorBodies, GridsHoldTheChainedLatticeValues) {
  for (int32_t seed : kSeeds) {
    const auto t = MakeTables(seed);
    for (int32_t x = 0; x < 256; ++x) {
      // Each x has 257 entries, one more than the lattice period, so that the neighbour at y + 1
      // can be read for y = 255 without wrapping the index.
      for (int32_t y = 0; y <= 256; ++y) {
        const int32_t wrapped = y & 255;
        const int32_t at = x * kGridRow + y;
        // For y = 256 wrapped is 0, so the extra value entry repeats the first one of the same x.
        ASSERT_EQ(std::bit_cast<uint32_t>(t->valueGrid[at]),
                  std::bit_cast<uint32_t>(t->uniform[t->lattice[t->lattice[x] + wrapped]]));
        // Y = 256 is GradientNoise's unwrapped read at aa + 1 for Y = 255.
        const int32_t aa = t->gradientPerm[x] + y;
        // The grid stores only the low four bits of the chained lookup, a number from 0 to 15.
        ASSERT_EQ(t->gradientGrid[at], t->gradientPerm[t->gradientPerm[aa]] & 15);
      }
    }
  }
}

}  // namespace
}  // namespace vx
