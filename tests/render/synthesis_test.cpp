/*
 * Checks the one-point star and nebula code against numbers worked out by hand and against simple
 * recomputations. Settings start from Factory(), are adjusted where a case needs it, and go
 * through DeriveStarParams or DeriveNebulaParams to become the parameters that StarColour,
 * DrawStars and NebulaPixel take. Tests that need a pixel buffer wrap a small job in an OwnedTile
 * and call ClearTile before DrawStars. The noise tables come from T(), which is shared and const,
 * so no test can disturb another through them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "render/nebulae.h"
#include "render/star_field.h"
#include "render_test_support.h"

namespace vx {
namespace {

// The listed rows lie 16 entries apart, except for the last step from 240 to 255, which is 15
// long. Entries between them are interpolated, so the two spot checks cover one step of each
// length, and the final loop holds every entry to 0..255.
TEST(StarPalette, ListedRowsAndLinearRamp) {
  struct Row {
    int32_t index, red, green, blue;
  };
  const Row rows[] = {{0, 255, 16, 0},     {16, 255, 85, 0},    {32, 255, 137, 0},   {48, 255, 178, 13},
                      {64, 255, 206, 44},  {80, 255, 231, 75},  {96, 255, 246, 106}, {112, 255, 255, 136},
                      {128, 247, 255, 163}, {144, 239, 255, 189}, {160, 226, 255, 211}, {176, 222, 255, 231},
                      {192, 213, 255, 249}, {208, 204, 255, 255}, {224, 192, 255, 255}, {240, 180, 255, 255},
                      {255, 171, 255, 255}};
  for (const Row& r : rows) {
    const PaletteColour& c = kStarPalette.entries[r.index];
    EXPECT_EQ(c.red, r.red) << r.index;
    EXPECT_EQ(c.green, r.green) << r.index;
    EXPECT_EQ(c.blue, r.blue) << r.index;
  }
  EXPECT_EQ(kStarPalette.entries[8].green, 51);   // halfway between 16 and 85, rounded
  EXPECT_EQ(kStarPalette.entries[248].red, 175);  // 180 + (171 - 180) * 8 / 15 = 175.2
  for (const PaletteColour& c : kStarPalette.entries) {
    ASSERT_TRUE(c.red >= 0 && c.red <= 255 && c.green >= 0 && c.green <= 255 && c.blue >= 0 && c.blue <= 255);
  }
}

TEST(DerivedValues, FactoryStarParameters) {
  const Settings s = Factory();
  const StarParams p = DeriveStarParams(s, 1);
  EXPECT_FLOAT_EQ(p.cellSize, 39.5f);
  EXPECT_FLOAT_EQ(p.sizeFactor, 3.0752f);
  EXPECT_FLOAT_EQ(p.intensity, 1.86f);
  EXPECT_NEAR(p.depthBias, 0.8455f, 1e-4f);
  EXPECT_FLOAT_EQ(p.saturation, 1.34f);
  // The star size shrinks with the preview: the same settings at scale 4 give 3.0752 / 4 = 0.7688.
  EXPECT_FLOAT_EQ(DeriveStarParams(s, 4).sizeFactor, 3.0752f / 4.0f);
}

// Inside 0..100 the cell size follows 54 - density / 2, so 29 gives 54 - 14.5 = 39.5. Past the
// ends it stays at 54 or 4; without the limit a density of 108 would bring it down to 0.
TEST(DerivedValues, DensityIsLimitedToTheSliderRange) {
  struct Case {
    int32_t density;
    float cellSize;
  };
  const Case cases[] = {{0, 54.0f}, {100, 4.0f}, {108, 4.0f}, {100000, 4.0f}, {-100000, 54.0f}, {29, 39.5f}};
  Settings s = Factory();
  for (const Case& c : cases) {
    s.density = c.density;
    EXPECT_EQ(DeriveStarParams(s, 1).cellSize, c.cellSize) << c.density;
  }
}

TEST(DerivedValues, FactoryNebulaParameters) {
  const NebulaParams p = DeriveNebulaParams(Factory());
  EXPECT_TRUE(p.nebulaOn);
  EXPECT_NEAR(p.termA, 0.5333f, 1e-4f);
  EXPECT_NEAR(p.termB, 0.9519f, 1e-4f);
  EXPECT_FLOAT_EQ(p.bias, 0.72f);
  EXPECT_FLOAT_EQ(p.slope, 0.36f);
  EXPECT_FLOAT_EQ(p.floor, 0.5f);
  EXPECT_FLOAT_EQ(p.textureGain, 0.585f);
  EXPECT_FLOAT_EQ(p.fibreGain, 0.6f);
  EXPECT_NEAR(p.nebulaFreq, 1.0281f, 1e-4f);
  EXPECT_FLOAT_EQ(p.occlusion, 0.52f);
  // Colour channels are 16-bit values scaled to 0..1: 0xE3E3 is 58339, and 58339 / 65535 is about
  // 0.890.
  EXPECT_FLOAT_EQ(p.a1.red, 0xE3E3 / 65535.0f);
  EXPECT_FLOAT_EQ(p.b1.blue, 0x9999 / 65535.0f);
  EXPECT_FLOAT_EQ(p.b2.green, 0x7E7E / 65535.0f);
}

// With a at 0, b at 100 is enough to keep nebulaOn true; it turns false in the second half, where
// both are 0. Contrast 200 drives the floor down to -4, while 100 leaves it at the factory result
// of 0.5.
TEST(DerivedValues, NebulaEndsAndScriptedContrast) {
  Settings s = Factory();
  s.a = 0;
  s.b = 100;
  s.contrast = 200;  // only scripting reaches h >= 1
  NebulaParams p = DeriveNebulaParams(s);
  EXPECT_TRUE(p.nebulaOn);
  EXPECT_FLOAT_EQ(p.termA, -2.4f);
  EXPECT_FLOAT_EQ(p.termB, 1.2f);
  EXPECT_FLOAT_EQ(p.slope, 5.5f);
  EXPECT_FLOAT_EQ(p.floor, -4.0f);
  s.b = 0;
  s.contrast = 100;
  p = DeriveNebulaParams(s);
  EXPECT_FALSE(p.nebulaOn);
  EXPECT_FLOAT_EQ(p.slope, 0.75f);
  EXPECT_FLOAT_EQ(p.floor, 0.5f);
}

// A tile with its own buffer.
struct OwnedTile {
  std::vector<Rgba> pixels;
  Tile tile;
  // The buffer has one border pixel on every side, hence the + 2. tile.pixels points into the
  // vector, so a copied OwnedTile would still draw into the original's buffer, and growing pixels
  // later could leave the pointer dangling.
  OwnedTile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t scale = 1) {
    pixels.resize(static_cast<size_t>((x1 - x0 + 2) * (y1 - y0 + 2)));
    tile.pixels = pixels.data();
    tile.x0 = x0;
    tile.y0 = y0;
    tile.x1 = x1;
    tile.y1 = y1;
    tile.previewScale = scale;
  }
};

TEST(TileAccess, BorderAndOutside) {
  OwnedTile o(10, 20, 13, 22);  // 3 x 2 job, buffer 5 x 4 covering columns 9..13, rows 19..22
  ClearTile(o.tile);
  for (const Rgba& p : o.pixels) ASSERT_EQ(p, (Rgba{0, 0, 0, 1}));
  WriteTile(o.tile, 9, 19, Rgba{1, 2, 3, 4});
  WriteTile(o.tile, 13, 22, Rgba{5, 6, 7, 8});
  EXPECT_EQ(o.pixels.front(), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(o.pixels.back(), (Rgba{5, 6, 7, 8}));
  const std::vector<Rgba> before = o.pixels;
  // Each point lies one step beyond the border on one side. A write there must change nothing, and
  // a read must leave its output argument as it was, which the preset -1 values reveal.
  for (auto [x, y] : {std::pair{8, 20}, {14, 20}, {10, 18}, {10, 23}}) {
    WriteTile(o.tile, x, y, Rgba{9, 9, 9, 9});
    Rgba kept{-1, -1, -1, -1};
    ReadTile(o.tile, x, y, kept);
    EXPECT_EQ(kept, (Rgba{-1, -1, -1, -1}));
  }
  EXPECT_EQ(o.pixels, before);
  Rgba p{};
  ReadTile(o.tile, 13, 22, p);
  EXPECT_EQ(p, (Rgba{5, 6, 7, 8}));
}

// Takes the light of one pixel straight from StarColour, before any spreading, as the reference
// for what DrawStars collects.
StarLight LightAt(const NoiseTables& t, const StarParams& p, int32_t x, int32_t y) {
  return StarColour(t, static_cast<float>(x), static_cast<float>(y), p.cellSize, p.sizeFactor, p.intensity,
                    p.depthBias);
}

TEST(Synthesis, StarLightIsSpreadOverTheNeighbours) {
  Settings s = Factory();
  s.color = 50;  // saturation 1: the palette colours pass unchanged
  const StarParams p = DeriveStarParams(s, 1);
  int32_t lit = 0;
  for (int32_t y = 0; y < 120; y += 3) {
    for (int32_t x = 0; x < 120; ++x) {
      if (LightAt(T(), p, x, y).green <= 0.0f) continue;
      ++lit;
      // A 1 x 1 job: its pixel collects 0.36 of its own light, 0.03 from the four edge
      // neighbours and 0.011 from the four corner neighbours.
      OwnedTile o(x, y, x + 1, y + 1);
      ClearTile(o.tile);
      DrawStars(T(), p, o.tile);
      float red = 0.0f;
      float green = 0.0f;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          // The nine weights add up to 0.36 + 4 * 0.03 + 4 * 0.011 = 0.524. All eight neighbours
          // lie outside the 1 x 1 job, so DrawStars has to work out their light as well.
          const float w = (dx == 0 && dy == 0) ? 0.36f : (dx == 0 || dy == 0) ? 0.03f : 0.011f;
          const StarLight n = LightAt(T(), p, x + dx, y + dy);
          // Negative light counts as 0 before weighting, so it cannot take away from what the
          // other pixels give.
          red += w * std::max(0.0f, n.red);
          green += w * std::max(0.0f, n.green);
        }
      }
      // Index 4 is the centre of the 3 x 3 buffer, the job's only pixel. The tolerance grows with
      // the value, from 1e-4 at 0 to 1e-3 at 9, because float rounding error does too.
      EXPECT_NEAR(o.pixels[4].red, red, 1e-4f * (1.0f + red)) << x << "," << y;
      EXPECT_NEAR(o.pixels[4].green, green, 1e-4f * (1.0f + green)) << x << "," << y;
      EXPECT_EQ(o.pixels[4].alpha, 1.0f);
    }
  }
  EXPECT_GT(lit, 10);
}

TEST(Synthesis, ColourZeroMakesGreyStars) {
  OwnedTile grey(0, 0, 64, 64);
  Settings s = Factory();
  s.color = 0;
  ClearTile(grey.tile);
  DrawStars(T(), DeriveStarParams(s, 1), grey.tile);
  float total = 0.0f;
  for (const Rgba& px : grey.pixels) {
    ASSERT_EQ(px.red, px.green);
    ASSERT_EQ(px.green, px.blue);
    total += px.green;
  }
  // A tile without stars would pass the equality checks as well, so some light must be present.
  EXPECT_GT(total, 0.0f);
}

TEST(Synthesis, NebulaPixelCases) {
  const Rgba dark{0, 0, 0, 1};
  const Rgba bright{10, 10, 10, 1};
  Settings s = Factory();
  s.opacity = 0;
  const NebulaParams open = DeriveNebulaParams(s);
  s.opacity = 100;
  const NebulaParams hiding = DeriveNebulaParams(s);
  int32_t hidden = 0;
  for (int32_t i = 0; i < 400; ++i) {
    // 37 and 997 share no factor, so the 400 columns are all different and jump about: i = 27
    // gives 999 % 997 = 2, hence x = 6.
    const float x = static_cast<float>(37 * i % 997) * 3.0f;
    const float y = static_cast<float>(i) * 5.0f;
    // Opacity 0: the stars shine through unchanged.
    const Rgba c0 = NebulaPixel(T(), open, x, y, dark);
    const Rgba c1 = NebulaPixel(T(), open, x, y, bright);
    EXPECT_NEAR(c1.red - c0.red, 10.0f, 1e-4f);
    EXPECT_NEAR(c1.blue - c0.blue, 10.0f, 1e-4f);
    EXPECT_EQ(c0.alpha, 1.0f);
    // Opacity 100: once the cloud light L reaches 0.65 the star is gone. Without a star the
    // result is (1 - exp(-0.4 L)) * cloud, whose luminance is then at least 0.1496.
    const Rgba h0 = NebulaPixel(T(), hiding, x, y, dark);
    const Rgba h1 = NebulaPixel(T(), hiding, x, y, bright);
    // Measured on the dark result, which holds cloud light alone; star light in the bright one
    // would blur the threshold.
    const float shown = 0.6f * h0.green + 0.3f * h0.red + 0.1f * h0.blue;
    if (shown > 0.151f) {
      ++hidden;
      EXPECT_EQ(h1, h0);
    }
    for (const Rgba& r : {c0, c1, h0, h1}) {
      ASSERT_GE(r.red, 0.0f);
      ASSERT_GE(r.green, 0.0f);
      ASSERT_GE(r.blue, 0.0f);
    }
  }
  EXPECT_GT(hidden, 0);
}

// Both colours of a pair are the same, so any mix within a pair keeps its hue: one pair gives only
// red, the other only green, and blue must be exactly 0. The two sums show that both pairs
// contributed somewhere among the 400 points.
TEST(Synthesis, EqualCloudColoursGiveUniformHues) {
  Settings s = Factory();
  s.colourA1 = s.colourA2 = Colour{65535, 0, 0};
  s.colourB1 = s.colourB2 = Colour{0, 65535, 0};
  const NebulaParams p = DeriveNebulaParams(s);
  float red = 0.0f;
  float green = 0.0f;
  for (int32_t i = 0; i < 400; ++i) {
    const Rgba r = NebulaPixel(T(), p, static_cast<float>(i) * 7.0f, static_cast<float>(i % 20) * 31.0f,
                               Rgba{0, 0, 0, 1});
    ASSERT_EQ(r.blue, 0.0f);
    red += r.red;
    green += r.green;
  }
  EXPECT_GT(red, 0.0f);
  EXPECT_GT(green, 0.0f);
}

// Equality is exact and the second star goes above 1, so without clouds a pixel must pass through
// with no clamping or rounding.
TEST(Synthesis, NoCloudsKeepTheStars) {
  Settings s = Factory();
  s.a = 0;
  s.b = 0;
  const NebulaParams p = DeriveNebulaParams(s);
  for (const Rgba star : {Rgba{0, 0, 0, 1}, Rgba{0.25f, 3.5f, 0.0f, 1}}) {
    for (int32_t i = 0; i < 50; ++i) {
      EXPECT_EQ(NebulaPixel(T(), p, static_cast<float>(i) * 13.0f, 5.0f, star), star);
    }
  }
}

TEST(Synthesis, NebulaCoordinates) {
  // The origin is divided by the scale toward zero before the column is added.
  EXPECT_EQ(NebulaCoordinate(0, 1, 5, 1.0f), 5.0f);
  EXPECT_EQ(NebulaCoordinate(7, 2, 5, 1.0f), 16.0f);   // (3 + 5) * 2
  // Rounding down instead would give (-4 + 5) * 2 = 2.
  EXPECT_EQ(NebulaCoordinate(-7, 2, 5, 1.0f), 4.0f);   // (-3 + 5) * 2
  EXPECT_EQ(NebulaCoordinate(9, 4, 1, 0.5f), 6.0f);    // (2 + 1) * 0.5 * 4
  EXPECT_EQ(NebulaCoordinate(9, 0, 1, 1.0f), 10.0f);   // a scale below 1 counts as 1
}

}  // namespace
}  // namespace vx
