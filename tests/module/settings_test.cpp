#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/parameters.h"
#include "platform/os.h"

namespace vx {
namespace {

TEST(FactoryDefaults, SetsTheListedValuesAndLeavesTheUnsetOnes) {
  Settings s;
  s.extraColour[3] = {1, 2, 3};
  s.extraValue[17] = 1234;
  s.extraValue[18] = 99;
  SetFactoryDefaults(s);
  EXPECT_EQ(s.extraColour[3], (Colour{1, 2, 3}));
  EXPECT_EQ(s.extraValue[17], 1234);
  EXPECT_EQ(s.extraValue[18], 0);
  EXPECT_EQ(s.glueMode, 1);
  EXPECT_EQ(s.randomSeed, 67676767);
  EXPECT_EQ(s.colourA1, (Colour{0xE3E3, 0xDCDC, 0x1B1B}));
  EXPECT_EQ(s.colourB1, (Colour{0x6565, 0x8989, 0x9999}));
  const int32_t values[] = {s.a,       s.density,     s.brightness, s.nebulaScale,
                            s.texture, s.contrast,    s.starScale,  s.fibrousness,
                            s.depth,   s.opacity,     s.b,          s.color};
  const int32_t expected[] = {43, 29, 62, 16, 57, 48, 62, 60, 12, 26, 59, 67};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(s.direction1[2], 0.2742261f);
  EXPECT_EQ(s.direction2[1], -1.0f);
}

TEST(DrawRanged, CoversTheRangeAndNothingElse) {
  os::SeedRandom(12345);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = DrawRanged(50, 5);  // swapped bounds
    ASSERT_GE(v, 5);
    ASSERT_LE(v, 50);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 46u);
  std::set<int32_t> bits;
  for (int i = 0; i < 200; ++i) bits.insert(DrawRanged(0, 1));
  EXPECT_EQ(bits, (std::set<int32_t>{0, 1}));
  // Spans beyond 32 bits neither overflow nor hang.
  const int32_t wide = DrawRanged(INT32_MIN, INT32_MAX);
  EXPECT_GE(wide, INT32_MIN);
}

TEST(Dice, KeepsItsRulesOverManyThrows) {
  os::SeedRandom(7);
  for (int i = 0; i < 500; ++i) {
    Settings s;
    SetFactoryDefaults(s);
    s.glueMode = 17;
    Dice(s);
    ASSERT_EQ(s.starScale, 35);
    ASSERT_EQ(s.glueMode, 17);
    ASSERT_LE(s.brightness * s.extraValue[1], 2175);
    ASSERT_GE(s.brightness, 25);
    ASSERT_LE(s.brightness, 75);
    ASSERT_GE(s.a, 20);
    ASSERT_LE(s.a, 75);
    ASSERT_GE(s.density, 10);
    ASSERT_LE(s.opacity, 60);
    ASSERT_LE(s.randomSeed, 2047);
    ASSERT_TRUE(s.extraValue[15] == 0 || (s.extraValue[15] >= 30 && s.extraValue[15] <= 80));
    ASSERT_EQ(s.extraColour[2], (Colour{0xFFFF, 0xFFFF, 0xFFFF}));
  }
}

TEST(CopySnapshot, CopiesParametersButNotRunStateFoldersOrExtraValue18) {
  Settings from;
  SetFactoryDefaults(from);
  from.density = 80;
  from.extraValue[17] = 5;
  from.extraValue[18] = 6;
  from.previewScale = 4;
  SetName(from.settingsName, "stars");
  SetName(from.folders[0], "/tmp");
  Settings to;
  CopySnapshot(from, to);
  EXPECT_EQ(to.density, 80);
  EXPECT_EQ(to.extraValue[17], 5);
  EXPECT_EQ(to.extraValue[18], 0);
  EXPECT_EQ(to.previewScale, 1);
  EXPECT_STREQ(to.settingsName, "stars");
  EXPECT_STREQ(to.folders[0], "");
}

}  // namespace
}  // namespace vx
