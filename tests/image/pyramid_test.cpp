// The ImagePyramid class: level geometry, tiles, pixel access and copying.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image_pyramid.h"

namespace vx {
namespace {

// Exercises ImagePyramid from the outside: the sizes its levels get, how levels are cut into
// tiles, and how pixels are stored, read and copied. A test normally calls Create first, which
// leaves tiles allocated, then writes level 0 through WritePixel. BuildLevels derives the coarser
// levels and moves the state on to built; CopyInto leaves its destination in that state too.
// Expected values are worked out by hand as literals or taken from a second pyramid, so a change
// in rounding, tile order or clamping shows up here.
struct SizeCase {
  int32_t width, height;
  std::vector<int32_t> widths, heights;  // levels 0 .. top
};

// Each side is halved, rounded up, then raised to an even number unless it is 1. So 100 gives 50,
// then 25 becomes 26, 13 becomes 14 and 7 becomes 8. A side that reaches 1 stays there while the
// other goes on shrinking, as in 1 x 8.
TEST(PyramidGeometry, LevelSizesHalveAndStayEven) {
  const SizeCase cases[] = {
      {100, 100, {100, 50, 26, 14, 8, 4, 2, 1}, {100, 50, 26, 14, 8, 4, 2, 1}},
      {128, 128, {128, 64, 32, 16, 8, 4, 2, 1}, {128, 64, 32, 16, 8, 4, 2, 1}},
      {5, 5, {5, 4, 2, 1}, {5, 4, 2, 1}},
      {1, 8, {1, 1, 1, 1}, {8, 4, 2, 1}},
      {3, 3, {3, 2, 1}, {3, 2, 1}},
      {1, 1, {1}, {1}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ImagePyramid p;
    ASSERT_TRUE(p.Create(c.width, c.height, kPixel8));
    const int top = static_cast<int>(c.widths.size()) - 1;
    EXPECT_EQ(p.TopLevel(), top);
    // The result is held at 0 for short pyramids: 3 x 3 has top level 2, which would otherwise
    // give -1.
    EXPECT_EQ(p.TopLevelMinusThree(), std::max(top - 3, 0));
    for (int l = 0; l <= top; ++l) {
      EXPECT_EQ(p.LevelWidth(l), c.widths[l]) << "level " << l;
      EXPECT_EQ(p.LevelHeight(l), c.heights[l]) << "level " << l;
      // Rect takes top, left, bottom, right, so height comes before width.
      EXPECT_EQ(p.LevelRectangle(l), (Rect{0, 0, c.heights[l], c.widths[l]}));
    }
    EXPECT_EQ(p.LevelWidth(top + 1), 0);
    EXPECT_TRUE(p.LevelRectangle(top + 1).Empty());
  }
}

TEST(PyramidGeometry, HugeImageStopsAtLevelNineteen) {
  int32_t w[kPyramidMaxLevels], h[kPyramidMaxLevels];
  // Calls the size function directly, so no pyramid 4194304 pixels wide has to be created. 2^22
  // halves without rounding to 2^3 = 8 at level 19, while the height stays 1.
  PyramidLevelSizes(1 << 22, 1, w, h);
  EXPECT_EQ(w[19], 8);
  EXPECT_EQ(h[19], 1);
}

TEST(PyramidTiles, SmallImageHasOneTilePerLevel) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(128, 128, kPixel8));
  EXPECT_EQ(p.TopLevel(), 7);
  ASSERT_EQ(p.TileCount(), 8);
  for (int l = 0; l <= 7; ++l) {
    // No level exceeds one tile here, so tile numbers and level numbers coincide.
    EXPECT_EQ(p.FirstTile(l), l);
    EXPECT_EQ(p.LastTile(l), l);
    const PyramidTile& t = p.TileAt(l);
    EXPECT_EQ(t.tag, -1);
    EXPECT_NE(t.data, nullptr);
    EXPECT_EQ(t.rows, p.LevelHeight(l));
    EXPECT_EQ(t.xOrigin, 0);
    EXPECT_EQ(t.yOrigin, 0);
  }
  EXPECT_EQ(p.BytesPerPixel(), 4);
  // The sum is 21845 pixels, or 87380 bytes: small levels take only their own pixels and are not
  // padded to full tiles.
  EXPECT_EQ(p.TotalBytes(), 4 * (128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1));
}

TEST(PyramidTiles, LargeLevelIsCutInto512PixelTiles) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(1000, 600, kPixel16));
  EXPECT_EQ(p.TileColumns(0), 2);
  EXPECT_EQ(p.FirstTile(0), 0);
  EXPECT_EQ(p.LastTile(0), 3);
  // Each row holds yOrigin, xOrigin and rows. Tiles run left to right, then down, and the lower
  // ones keep only the 600 - 512 = 88 rows that exist.
  const int32_t expected[4][3] = {{0, 0, 512}, {0, 512, 512}, {512, 0, 88}, {512, 512, 88}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.TileAt(i).yOrigin, expected[i][0]);
    EXPECT_EQ(p.TileAt(i).xOrigin, expected[i][1]);
    EXPECT_EQ(p.TileAt(i).rows, expected[i][2]);
  }
  EXPECT_EQ(p.LevelWidth(1), 500);
  EXPECT_EQ(p.LevelHeight(1), 300);
  // Tile numbers run on through the levels, so level 1 starts right after the four tiles of level
  // 0.
  EXPECT_EQ(p.FirstTile(1), 4);
  EXPECT_EQ(p.LastTile(1), 4);
  // Pixel (700, 520) is element 8 * 512 + 188 of the bottom right tile.
  EXPECT_EQ(p.PixelAddress(0, 700, 520),
            static_cast<uint8_t*>(p.TileAt(3).data) + (8 * 512 + 188) * 8);
  // The row is counted within the tile. The stride is a full 512 pixels of 8 bytes, although the
  // image fills only 1000 - 512 = 488 columns of this tile.
  EXPECT_EQ(p.TileRow(3, 8), static_cast<uint8_t*>(p.TileAt(3).data) + 8 * 512 * 8);
}

TEST(PyramidCreate, RefusesBadSizesAndTypesWithNothingAllocated) {
  const int32_t bad[][3] = {{0, 10, kPixel8}, {10, 0, kPixel8}, {-4, 10, kPixel8},
                            {10, 10, kPixelFloatAlt}, {10, 10, 7},
                            {INT32_MAX, INT32_MAX, kPixel8}};  // a tile table beyond reach
  for (const auto& b : bad) {
    ImagePyramid p;
    // A valid pyramid comes first, so the refused Create must also drop the tiles that were
    // already there.
    ASSERT_TRUE(p.Create(64, 64, kPixel8));
    EXPECT_FALSE(p.Create(b[0], b[1], b[2]));
    EXPECT_FALSE(p.HasTiles());
    EXPECT_EQ(p.TileCount(), 0);
    EXPECT_EQ(p.Width(), 0);
    EXPECT_EQ(p.ReadPixel(0, 0, 0), Rgba{});
    p.WritePixel(0, 0, 0, {1, 1, 1, 1});  // must not touch freed memory
  }
}

TEST(PyramidCreate, ReleaseFreesTilesAndReadsGiveZero) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(40, 30, kPixelFloat));
  p.WritePixel(0, 1, 1, {0.5f, 0.5f, 0.5f, 1.0f});
  p.Release();
  EXPECT_TRUE(p.Released());
  EXPECT_EQ(p.TileCount(), 0);
  EXPECT_EQ(p.ReadPixel(0, 1, 1), Rgba{});
  p.Release();  // twice is harmless
  // Without tiles there is nothing to reduce, and BuildLevels reports that by returning false.
  EXPECT_FALSE(BuildLevels(p));
}

TEST(PyramidCreate, FreshPyramidHasNoTilesAndAFormat) {
  ImagePyramid p;
  EXPECT_FALSE(p.HasTiles());
  EXPECT_EQ(p.ReadPixel(0, 0, 0), Rgba{});
  struct Format { int32_t type, bytes, channelBytes; float full; };
  for (const Format& f : {Format{3, 4, 1, 255.0f}, Format{4, 8, 2, 32768.0f}, Format{9, 16, 4, 1.0f}}) {
    // The same object is created again for each format, so nothing of the previous format may
    // linger. Bytes per pixel are four channels times the channel size, and the 16-bit full scale
    // is 32768, not 65535.
    ASSERT_TRUE(p.Create(3, 2, f.type));
    EXPECT_EQ(p.PixelType(), f.type);
    EXPECT_EQ(p.BytesPerPixel(), f.bytes);
    EXPECT_EQ(p.BytesPerChannel(), f.channelBytes);
    EXPECT_EQ(p.Channels(), 4);
    EXPECT_EQ(p.FullScale(), f.full);
    EXPECT_EQ(p.State(), kPyramidAllocated);
    EXPECT_EQ(p.IsHighDynamicRange(), f.type == kPixelFloat);
  }
}

TEST(PyramidCreate, ScalesAndAspect) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(100, 50, kPixel8));
  // Level 2 is 26 x 14: ideal 25 x 12.5.
  EXPECT_FLOAT_EQ(p.IdealWidth(2), 25.0f);
  EXPECT_FLOAT_EQ(p.IdealHeight(2), 12.5f);
  // The scale is ideal size over stored size, which makes up for the rounding to even sizes: level
  // 2 is 26 wide where exact halving gives 25.
  EXPECT_FLOAT_EQ(p.XScale(2), 25.0f / 26.0f);
  EXPECT_FLOAT_EQ(p.YScale(2), 12.5f / 14.0f);
  EXPECT_FLOAT_EQ(p.AspectFactorX(), 2.0f);
  EXPECT_FLOAT_EQ(p.AspectFactorY(), 1.0f);
  EXPECT_FLOAT_EQ(p.Aspect()[0], 0.5f);
  EXPECT_FLOAT_EQ(p.Aspect()[2], 0.005f);
}

TEST(PyramidPixels, Type3PacksRedInTheTopByte) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(4, 4, kPixel8));
  p.WritePixel(0, 2, 1, {1.0f, 0.5f, 0.0f, 1.0f});
  uint32_t word;
  // Copying into an integer checks the packing by word value, so the expected constant does not
  // depend on byte order. Green 0.5 * 255 = 127.5 is cut to 127, or 0x7F.
  std::memcpy(&word, p.PixelAddress(0, 2, 1), 4);
  EXPECT_EQ(word, 0xFF7F00FFu);
  const Rgba r = p.ReadPixel(0, 2, 1);
  EXPECT_FLOAT_EQ(r.red, 1.0f);
  EXPECT_FLOAT_EQ(r.green, 127.0f / 255.0f);
  EXPECT_EQ(r.blue, 0.0f);
}

TEST(PyramidPixels, WritesTruncateInEveryType) {
  // The inputs tell truncation from rounding: 0.999 * 255 = 254.7 must give 254, and 0.999 * 32768
  // = 32735.2 gives 32735. Floats are stored unchanged.
  const Rgba in{0.999f, 0.5f, 0.25f, 1.0f};
  struct Case { int32_t type; Rgba expected; };
  const Case cases[] = {
      {kPixel8, {254.0f / 255.0f, 127.0f / 255.0f, 63.0f / 255.0f, 1.0f}},
      {kPixel16, {32735.0f / 32768.0f, 0.5f, 0.25f, 1.0f}},
      {kPixelFloat, in},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ImagePyramid p;
    ASSERT_TRUE(p.Create(8, 8, c.type));
    p.WritePixel(0, 3, 3, in);
    const Rgba r = p.ReadPixel(0, 3, 3);
    EXPECT_FLOAT_EQ(r.red, c.expected.red);
    EXPECT_FLOAT_EQ(r.green, c.expected.green);
    EXPECT_FLOAT_EQ(r.blue, c.expected.blue);
    EXPECT_FLOAT_EQ(r.alpha, c.expected.alpha);
  }
}

TEST(PyramidPixels, OutsideReadsClampAndWritesAreDropped) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(20, 20, kPixelFloat));
  // Every pixel stores its own coordinates, so a read from the wrong place cannot go unnoticed.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) p.WritePixel(0, x, y, {float(x), float(y), 0, 1});
  EXPECT_EQ(p.ReadPixel(0, -5, 10), p.ReadPixel(0, 0, 10));
  EXPECT_EQ(p.ReadPixel(0, 25, 30), p.ReadPixel(0, 19, 19));
  // Clamping uses the size of the level being read: level 1 is 10 x 10, so row 100 becomes row 9.
  EXPECT_EQ(p.ReadPixel(1, -1, 100), p.ReadPixel(1, 0, 9));
  const Rgba marker{7, 7, 7, 7};
  for (auto [x, y] : {std::pair{-5, 10}, {20, 0}, {0, 20}, {3, -1}}) p.WritePixel(0, x, y, marker);
  // All of level 0 is read again, because a write clamped like a read would have put the marker on
  // an edge pixel.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(p.ReadPixel(0, x, y), (Rgba{float(x), float(y), 0, 1}));
  EXPECT_EQ(p.ReadPixel(kPyramidMaxLevels, 0, 0), Rgba{});  // a level that does not exist
}

// A pattern that differs in every pixel and channel.
Rgba Pattern(int32_t x, int32_t y) {
  // The modulo keeps colours at multiples of 1/255 within 0 to 1. For example, (10, 2) gives 76,
  // 32 and 20 over 255.
  return {float((x * 7 + y * 3) % 256) / 255.0f, float((x + y * 11) % 256) / 255.0f,
          float((x * y) % 256) / 255.0f, 1.0f};
}

// Fills level 0 only; coarser levels need BuildLevels afterwards.
void FillPattern(ImagePyramid& p) {
  for (int32_t y = 0; y < p.Height(); ++y)
    for (int32_t x = 0; x < p.Width(); ++x) p.WritePixel(0, x, y, Pattern(x, y));
}

TEST(PyramidCopy, EqualSizesCopyLevelZeroExactlyAndRebuildLevels) {
  ImagePyramid source, destination, reference;
  // A width of 600 crosses the tile edge at 512, so the copy has to handle more than one tile.
  ASSERT_TRUE(source.Create(600, 40, kPixel8));
  ASSERT_TRUE(destination.Create(600, 40, kPixel8));
  ASSERT_TRUE(reference.Create(600, 40, kPixel8));
  FillPattern(source);
  FillPattern(reference);
  ASSERT_TRUE(BuildLevels(reference));
  // The source's own levels were never built, so the destination's coarser levels can match the
  // reference only if they are rebuilt from the copied level 0.
  source.CopyInto(destination);
  EXPECT_EQ(destination.State(), kPyramidBuilt);
  for (int l = 0; l <= destination.TopLevel(); ++l)
    for (int32_t y = 0; y < destination.LevelHeight(l); ++y)
      for (int32_t x = 0; x < destination.LevelWidth(l); ++x)
        ASSERT_EQ(destination.ReadPixel(l, x, y), reference.ReadPixel(l, x, y)) << l << " " << x << " " << y;
}

TEST(PyramidCopy, DifferentSizesResample) {
  ImagePyramid source, destination;
  ASSERT_TRUE(source.Create(512, 256, kPixel8));
  ASSERT_TRUE(destination.Create(128, 64, kPixel8));
  // Left half black, right half white: the copy keeps the halves, with a soft edge between.
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 512; ++x) source.WritePixel(0, x, y, x < 256 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1});
  ASSERT_TRUE(BuildLevels(source));
  source.CopyInto(destination);
  EXPECT_EQ(destination.State(), kPyramidBuilt);
  // Columns 10 and 120 lie near source columns 42 and 482, far enough from the edge at 256 to stay
  // pure black and white.
  EXPECT_EQ(destination.ReadPixel(0, 10, 30), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(destination.ReadPixel(0, 120, 30), (Rgba{1, 1, 1, 1}));
  // Source column 256 falls between destination columns 63 and 64, so both mix the halves, each
  // leaning to its own side.
  const float edgeLeft = destination.ReadPixel(0, 63, 30).red;
  const float edgeRight = destination.ReadPixel(0, 64, 30).red;
  EXPECT_GT(edgeLeft, 0.0f);
  EXPECT_LT(edgeLeft, 0.5f);
  EXPECT_GT(edgeRight, 0.5f);
  EXPECT_LT(edgeRight, 1.0f);
}

TEST(PyramidCopy, FloatDestinationKeepsHighValues) {
  ImagePyramid source, destination;
  ASSERT_TRUE(source.Create(64, 64, kPixelFloat));
  ASSERT_TRUE(destination.Create(32, 32, kPixelFloat));
  // With every pixel alike, filtering cannot change the values, and the result shows only the
  // limits applied on the way.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) source.WritePixel(0, x, y, {3.5f, -1.0f, 0.25f, 2.0f});
  ASSERT_TRUE(BuildLevels(source));
  source.CopyInto(destination);
  const Rgba r = destination.ReadPixel(0, 16, 16);
  EXPECT_FLOAT_EQ(r.red, 3.5f);
  EXPECT_EQ(r.green, 0.0f);  // colours are held at 0 from below
  EXPECT_FLOAT_EQ(r.blue, 0.25f);
  EXPECT_EQ(r.alpha, 1.0f);  // alpha is held to 1
}

TEST(PyramidLevels, BuildControlMinusOneLeavesLevelsAlone) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(16, 16, kPixel8, -1));
  int calls = 0;
  // The runner only counts, which shows that the build stops before handing out any work.
  EXPECT_FALSE(BuildLevels(p, [&calls](ImagePyramid&, int, const Rect&) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(p.State(), kPyramidAllocated);
}

TEST(PyramidLevels, RunnerGetsEachLevelInOrder) {
  ImagePyramid p;
  ASSERT_TRUE(p.Create(10, 6, kPixel8));
  std::vector<std::pair<int, Rect>> calls;
  // The runner receives the level read from, together with the area to fill in the next level.
  // Call 0 therefore carries the 6 x 4 rectangle of level 1, and five levels need four calls.
  EXPECT_TRUE(BuildLevels(p, [&calls](ImagePyramid&, int level, const Rect& area) {
    calls.push_back({level, area});
  }));
  // 10 x 6, 6 x 4, 4 x 2, 2 x 1, 1 x 1.
  const std::vector<std::pair<int, Rect>> expected = {
      {0, {0, 0, 4, 6}}, {1, {0, 0, 2, 4}}, {2, {0, 0, 1, 2}}, {3, {0, 0, 1, 1}}};
  EXPECT_EQ(calls, expected);
  // The state advances once the runner has returned from its calls, even though this one writes no
  // pixels; filling the areas is up to the runner.
  EXPECT_EQ(p.State(), kPyramidBuilt);
  p.MarkLoaded();
  EXPECT_EQ(p.State(), kPyramidLoaded);
}

}  // namespace
}  // namespace vx
