#include "glue/colour_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "glue/lab_tables.h"

namespace vx {
namespace {

TEST(ColourModels, RgbToHslOfPrimariesAndGreys) {
  const struct {
    float r, g, b, h, s, l;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},           {0.3f, 0.3f, 0.3f, 0, 0, 0.3f}, {1, 1, 1, 0, 0, 1},
      {1, 0, 0, 1, 1, 0.5f},        {0, 1, 0, 1.0f / 3, 1, 0.5f},   {0, 0, 1, 2.0f / 3, 1, 0.5f},
      {1, 1, 0, 1.0f / 6, 1, 0.5f}, {1, 0, 1, 5.0f / 6, 1, 0.5f},   {0, 1, 1, 0.5f, 1, 0.5f},
      {0.5f, 0.25f, 0.25f, 1, 1.0f / 3, 0.375f},
  };
  for (const auto& c : cases) {
    const Hsl x = RgbToHsl(c.r, c.g, c.b);
    EXPECT_FLOAT_EQ(x.h, c.h) << c.r << " " << c.g << " " << c.b;
    EXPECT_FLOAT_EQ(x.s, c.s) << c.r << " " << c.g << " " << c.b;
    EXPECT_FLOAT_EQ(x.l, c.l) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColourModels, HslToRgbTreatsHueOneAsHueZero) {
  for (float s : {0.25f, 1.0f}) {
    for (float l : {0.2f, 0.5f, 0.8f}) {
      const Rgb3 a = HslToRgb(1.0f, s, l), b = HslToRgb(0.0f, s, l);
      EXPECT_EQ(a.r, b.r);
      EXPECT_EQ(a.g, b.g);
      EXPECT_EQ(a.b, b.b);
    }
  }
  const Rgb3 red = HslToRgb(1.0f, 1.0f, 0.5f);
  EXPECT_EQ(red.r, 1.0f);
  EXPECT_EQ(red.g, 0.0f);
  EXPECT_EQ(red.b, 0.0f);
}

TEST(ColourModels, HueLumaAndLightnessForLuma) {
  for (float h : {0.0f, 0.2f, 0.5f, 0.9f}) EXPECT_FLOAT_EQ(HueLuma(h, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(HueLuma(0.0f, 1.0f), 0.28f);
  EXPECT_FLOAT_EQ(HueLuma(1.0f / 3, 1.0f), 0.52f);
  for (float d : {0.1f, 0.28f, 0.5f, 0.9f}) EXPECT_FLOAT_EQ(LightnessForLuma(d, d), 0.5f);
  EXPECT_EQ(LightnessForLuma(0.3f, 1.0f), 1.0f);
  EXPECT_EQ(LightnessForLuma(0.3f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(LightnessForLuma(0.5f, 0.75f), 0.75f);
  EXPECT_FLOAT_EQ(LightnessForLuma(2.0f, 0.5f), 0.25f);  // d is limited to 1
}

TEST(ColourModels, HslAndHsyRoundTripInsideTheCube) {
  auto near = [](const Rgb3& c, float r, float g, float b) {
    return std::abs(c.r - r) < 1e-5f && std::abs(c.g - g) < 1e-5f && std::abs(c.b - b) < 1e-5f;
  };
  for (float r = 0.0f; r <= 1.0f; r += 0.0625f) {
    for (float g = 0.0f; g <= 1.0f; g += 0.0625f) {
      for (float b = 0.0f; b <= 1.0f; b += 0.0625f) {
        const Hsl x = RgbToHsl(r, g, b);
        EXPECT_TRUE(near(HslToRgb(x.h, x.s, x.l), r, g, b)) << "hsl " << r << " " << g << " " << b;
        const Hsy y = RgbToHsy(r, g, b);
        EXPECT_TRUE(near(HsyToRgb(y.h, y.s, y.y), r, g, b)) << "hsy " << r << " " << g << " " << b;
      }
    }
  }
}

TEST(ColourModels, HsyLumaOfGreysIsTheirLightness) {
  for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(RgbToHsy(v, v, v).y, v);
}

TEST(ColourModels, PolarColourWheel) {
  const struct {
    float x, y, h, s;
  } cases[] = {
      {1, 0, 0, 1}, {0, 1, 0.25f, 1}, {-1, 0, 0.5f, 1}, {0, 0, 0.5f, 0}, {0, -0.5f, 0.75f, 0.5f},
  };
  for (const auto& c : cases) {
    const HueSat hs = XYToHueSat(c.x, c.y);
    EXPECT_FLOAT_EQ(hs.h, c.h) << c.x << " " << c.y;
    EXPECT_FLOAT_EQ(hs.s, c.s) << c.x << " " << c.y;
  }
  for (float h : {0.05f, 0.3f, 0.6f, 0.95f}) {
    const Point2 p = HueSatToXY(h, 0.7f);
    const HueSat back = XYToHueSat(p.x, p.y);
    EXPECT_NEAR(back.h, h, 1e-6f);
    EXPECT_NEAR(back.s, 0.7f, 1e-6f);
  }
}

const uint8_t* Entry(const uint8_t (&table)[kLabEntries][3], int i, int j, int k) {
  return table[i + 16 * j + 256 * k];
}

TEST(LabTables, AnchorRows) {
  const struct {
    bool forward;
    int i, j, k;
    uint8_t v[3];
  } cases[] = {
      {true, 0, 0, 0, {0, 128, 128}},       {true, 15, 15, 15, {255, 128, 128}},
      {true, 4, 4, 4, {93, 128, 128}},      {true, 8, 8, 8, {163, 128, 128}},
      {true, 15, 0, 0, {144, 208, 208}},    {true, 0, 15, 0, {214, 51, 207}},
      {true, 0, 0, 15, {104, 158, 33}},     {true, 15, 15, 0, {243, 119, 222}},
      {false, 15, 15, 15, {255, 7, 7}},     {false, 8, 8, 8, {125, 104, 95}},
      {false, 0, 0, 0, {0, 0, 181}},
  };
  for (const auto& c : cases) {
    const uint8_t* e = Entry(c.forward ? labForward : labInverse, c.i, c.j, c.k);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(e[n], c.v[n]) << c.forward << " " << c.i << c.j << c.k;
  }
}

TEST(LabTables, GreyAxisIsNeutralAndRising) {
  int previous = -1;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* e = Entry(labForward, i, i, i);
    EXPECT_GT(e[0], previous);
    EXPECT_EQ(e[1], 128);
    EXPECT_EQ(e[2], 128);
    previous = e[0];
  }
}

TEST(LabInterpolation, FullScaleLandsOnTheLastGridPoint) {
  // 32768 gives index 14 and fraction 2184: the whole weight on index 15.
  const Fixed3 white = ToLab(Fixed3{32768, 32768, 32768});
  EXPECT_EQ(white[0], 255 * 2184 / 17);
  EXPECT_EQ(white[1], 128 * 2184 / 17);
  EXPECT_EQ(white[2], 128 * 2184 / 17);
  const Fixed3 red = ToLab(Fixed3{32768, 0, 0});
  EXPECT_EQ(red[0], 144 * 2184 / 17);
  EXPECT_EQ(red[1], 208 * 2184 / 17);
  EXPECT_EQ(red[2], 208 * 2184 / 17);
}

TEST(LabInterpolation, HalfScaleSplitsBetweenNeighbours) {
  // 16384 gives index 7 and fraction 1092: weights 1092 on index 7 and 1092 on index 8.
  const Fixed3 mid = ToLab(Fixed3{16384, 16384, 16384});
  const int l7 = Entry(labForward, 7, 7, 7)[0], l8 = Entry(labForward, 8, 8, 8)[0];
  EXPECT_EQ(mid[0], (1092 * l7 + 1092 * l8) / 17);
}

TEST(LabInterpolation, IsTetrahedralAlongTheOrderOfFractions) {
  // c = (fraction 1000 at index 3, fraction 200 at index 5, fraction 600 at index 9):
  // P0 (3,5,9) -> first axis (4,5,9) -> third axis (4,5,10) -> second axis (4,6,10).
  const float step = 2184.5334f;
  const Fixed3 c{static_cast<int32_t>(3 * step) + 1000, static_cast<int32_t>(5 * step) + 200,
                 static_cast<int32_t>(9 * step) + 600};
  int32_t f[3];
  for (int n = 0; n < 3; ++n) f[n] = static_cast<int32_t>(static_cast<float>(c[n]) - std::floor(c[n] / step) * step);
  const int w0 = static_cast<int>(step - static_cast<float>(f[0])), w1 = f[0] - f[2], w2 = f[2] - f[1], w3 = f[1];
  const Fixed3 got = ToLab(c);
  for (int n = 0; n < 3; ++n) {
    const int want = (w0 * Entry(labForward, 3, 5, 9)[n] + w1 * Entry(labForward, 4, 5, 9)[n] +
                      w2 * Entry(labForward, 4, 5, 10)[n] + w3 * Entry(labForward, 4, 6, 10)[n]) / 17;
    EXPECT_EQ(got[n], want) << n;
  }
}

TEST(LabInterpolation, ComponentsOutsideTheScaleAreLimited) {
  EXPECT_EQ(ToLab(Fixed3{40000, 70000, 32768}), ToLab(Fixed3{32768, 32768, 32768}));
  EXPECT_EQ(ToLab(Fixed3{-5, 100, 2000}), ToLab(Fixed3{0, 100, 2000}));
  EXPECT_EQ(FromLab(Fixed3{99999, -1, 16448}), FromLab(Fixed3{32768, 0, 16448}));
}

TEST(LabInterpolation, RoundTripReturnsInGamutColours) {
  // Two 16-step tables of bytes one after the other. Away from the faces of the cube colours
  // come back within about 7% of full scale; on the faces, where one channel is near 0 and
  // the steep transfer curve meets clipped grid points, within about 18%. On average the
  // error is under 1%.
  for (int32_t inset : {0, 4096}) {
    const int32_t worstAllowed = inset == 0 ? 6000 : 2400;
    int32_t worst = 0;
    int64_t sum = 0, count = 0;
    for (int32_t r = inset; r <= 32768 - inset; r += 1024) {
      for (int32_t g = inset; g <= 32768 - inset; g += 1024) {
        for (int32_t b = inset; b <= 32768 - inset; b += 1024) {
          const Fixed3 back = FromLab(ToLab(Fixed3{r, g, b}));
          const int32_t want[3] = {r, g, b};
          for (int n = 0; n < 3; ++n) {
            ASSERT_GE(back[n], 0);
            ASSERT_LE(back[n], 32768);
            const int32_t e = std::abs(back[n] - want[n]);
            worst = std::max(worst, e);
            sum += e;
            ++count;
          }
        }
      }
    }
    EXPECT_LE(worst, worstAllowed) << inset;
    EXPECT_LE(sum / count, 300) << inset;
  }
}

TEST(LabInterpolation, GreysRoundTripClosely) {
  // The neutral opponent value falls between two grid columns whose points near black and
  // white lie outside the cube and hold clipped colours, so the ends of the grey axis come
  // back tinted by up to 6%; the middle stays within about 1.3%.
  for (int32_t v = 0; v <= 32768; v += 256) {
    const Fixed3 back = FromLab(ToLab(Fixed3{v, v, v}));
    const int32_t allowed = v >= 2048 && v <= 28672 ? 450 : 2000;
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(back[n], v, allowed) << v;
  }
}

}  // namespace
}  // namespace vx
