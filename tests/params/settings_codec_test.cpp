/*
 * Checks the settings codec in both directions against the independent slot table of the test
 * support. Encoded bytes are compared slot by slot, and files of chosen versions are parsed over a
 * record that already holds other values, which shows both what was read and what was left alone.
 * Files of older versions also go through upgrade rules, listed here a second time as expected
 * results. The remaining tests cut files short, store extreme numbers and place thumbnail blocks
 * between or after the slots.
 */
#include "core/parameters.h"
#include "params/settings_codec.h"

#include <gtest/gtest.h>

#include <limits>

#include "params_test_support.h"

namespace vx {
namespace {

using test::Distinct;
using test::ExpectSameFields;
using test::FileOfVersion;
using test::Get32;
using test::SlotTable;

// Parses over the given record, so what s holds beforehand is part of each test: a field the file
// lacks should keep that value.
ParsedSettings Parse(const std::vector<uint8_t>& bytes, Settings& s) {
  return ParseSettings(bytes.data(), bytes.size(), s);
}

// The fields that a file of version 1 stores (slots 2 to 36), copied from `from`.
void CopyVersion1Fields(const Settings& from, Settings& to) {
  to.colourA1 = from.colourA1;
  to.colourA2 = from.colourA2;
  to.extraColour[1] = from.extraColour[1];
  for (int i = 1; i <= 12; ++i) to.extraValue[i] = from.extraValue[i];
  to.a = from.a;
  to.density = from.density;
  to.brightness = from.brightness;
  to.nebulaScale = from.nebulaScale;
  to.texture = from.texture;
  to.contrast = from.contrast;
  to.starScale = from.starScale;
  to.fibrousness = from.fibrousness;
  to.extraColour[2] = from.extraColour[2];
}

TEST(SettingsCodec, Version50WithoutThumbnailIsExactly280BytesWithEverySlotInPlace) {
  const Settings s = Distinct(0);
  const std::vector<uint8_t> bytes = EncodeSettings(s);
  // Sixty-nine slots of 4 bytes make 276, and the thumbnail flag adds 4. The check stops the test
  // early because the offsets below rely on this size.
  ASSERT_EQ(bytes.size(), 280u);
  ASSERT_EQ(SlotTable().size(), 69u);
  for (const test::SlotSpec& slot : SlotTable()) {
    EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * (slot.slot - 1))), slot.stored(s))
        << "slot " << slot.slot;
  }
  EXPECT_EQ(Get32(bytes, 276), 0u) << "thumbnail flag";
}

TEST(SettingsCodec, DirectionsAreStoredAsHundredthsTruncatedTowardZero) {
  Settings s = Distinct(0);
  s.direction1[0] = -0.68f;                // -68.0000004 stores -68
  s.direction1[1] = 0.999f;                // 99.9 stores 99
  s.direction1[2] = 0.2742261f;            // the factory z stores 27
  const std::vector<uint8_t> bytes = EncodeSettings(s);
  // Index 49 counts from zero, so this is slot 50 at byte 196, the first direction component.
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 49)), -68);
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 50)), 99);
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 51)), 27);
  // Distinct(7) starts with -1.0, 0.5 and 1.5 here, so the values checked below can only come from
  // the file.
  Settings back = Distinct(7);
  Parse(bytes, back);
  EXPECT_EQ(back.direction1[0], -0.68f);
  EXPECT_EQ(back.direction1[1], static_cast<float>(99 * 0.01));
  EXPECT_EQ(back.direction1[2], static_cast<float>(27 * 0.01));
}

TEST(SettingsCodec, RoundTripGivesBackEveryStoredFieldAndNothingElse) {
  const Settings written = Distinct(0);
  Settings read = Distinct(1000);
  const Settings before = read;
  const ParsedSettings parsed = Parse(EncodeSettings(written), read);
  EXPECT_EQ(parsed.version, 50);
  // The expectation starts from the old record and takes over just the stored fields. A parser
  // that touched anything else would fail the comparison.
  Settings expected = before;
  CopySnapshot(written, expected);  // parameters, extras 1..17, directions ... and the name,
  SetName(expected.settingsName, before.settingsName);  // which files do not store
  expected.extraValue[18] = written.extraValue[18];
  ExpectSameFields(expected, read);
}

TEST(SettingsCodec, Version1FileUpgradesAndLeavesFieldsWithoutSlotUntouched) {
  Settings stored = Distinct(0);
  stored.extraValue[1] = 7;  // 7 / 0.3 = 23.33
  Settings read = Distinct(5000);
  Settings expected = read;
  Parse(FileOfVersion(1, stored), read);

  // The raw values go in first and the upgraded ones replace them after, as brightness, density
  // and contrast are in the file and still end at fixed values.
  CopyVersion1Fields(stored, expected);
  // Distinct(0) stores a texture of 58, so 42 is expected.
  expected.texture = 100 - stored.texture;
  expected.extraColour[2] = stored.colourA1;
  expected.color = 100;
  expected.brightness = 50;
  expected.density = 57;
  expected.contrast = 0;
  // Version 1 has no slots for color or for extraValue 13, 15 and 16, yet their rules set a
  // constant. Depth and opacity have neither slot nor rule here and keep the values of
  // Distinct(5000).
  expected.extraValue[13] = 50;
  expected.extraValue[15] = 0;
  expected.extraValue[16] = 0;
  expected.extraValue[1] = 23;
  ExpectSameFields(expected, read);
}

TEST(SettingsCodec, Version10FileUpgradesExtraValues14And17) {
  Settings stored = Distinct(0);
  stored.extraValue[14] = 41;
  stored.extraValue[17] = 30;
  Settings read = Distinct(5000);
  Settings expected = read;
  Parse(FileOfVersion(10, stored), read);

  // Version 10 ends after slot 55, the last direction component. The random seed and b come later
  // and must stay as they were.
  CopyVersion1Fields(stored, expected);
  expected.extraColour[3] = stored.extraColour[3];
  expected.extraValue[13] = stored.extraValue[13];
  expected.depth = stored.depth;
  expected.glueMode = stored.glueMode;
  expected.extraValue[15] = stored.extraValue[15];
  expected.opacity = stored.opacity;
  expected.color = stored.color;
  for (int i = 0; i < 3; ++i) {
    // These directions are whole hundredths, so the trip through the file returns them exactly:
    // 0.25 is stored as 25.
    expected.direction1[i] = stored.direction1[i];
    expected.direction2[i] = stored.direction2[i];
  }
  expected.texture = 100 - stored.texture;
  expected.extraValue[14] = 42;
  expected.extraValue[16] = 0;
  expected.extraValue[17] = 70;
  expected.density = 57;
  expected.contrast = 0;
  expected.extraValue[13] = 50;
  expected.extraValue[15] = 0;
  // The stored 35 gives 116.67, which is cut to 116.
  expected.extraValue[1] = static_cast<int32_t>(stored.extraValue[1] / 0.3);
  ExpectSameFields(expected, read);
}

// What each upgrade rule leaves in the field of a slot, for the versions it applies to.
struct UpgradeRule {
  // No slot appears in two rules, so the order of the rules does not affect the result.
  std::vector<int> slots;
  // A rule that computes from a stored value starts no earlier than its slot: slot 42 arrives in
  // version 2 and slot 49 in version 5. Rules that set a constant need no such lower limit.
  bool (*applies)(int version);
  // Gets the record the file was made from, not the one parsed into, and the slot so that one rule
  // can serve several.
  int32_t (*value)(const Settings& stored, int slot);
};

const std::vector<UpgradeRule>& UpgradeRules() {
  static const std::vector<UpgradeRule> rules = {
      {{25}, [](int v) { return v < 15; }, [](const Settings& s, int) { return 100 - s.texture; }},
      {{42}, [](int v) { return v >= 2 && v < 11; },
       [](const Settings& s, int) { return s.extraValue[14] + 1; }},
      {{47}, [](int v) { return v < 25; }, [](const Settings&, int) { return 0; }},
      {{49}, [](int v) { return v >= 5 && v <= 12; },
       [](const Settings& s, int) { return 100 - s.extraValue[17]; }},
      {{31, 32, 33}, [](int v) { return v < 7; },
       [](const Settings& s, int slot) {
         const uint16_t words[3] = {s.colourA1.red, s.colourA1.green, s.colourA1.blue};
         // Slot 32 takes index 1, the green word of colourA1.
         return int32_t{words[slot - 31]};
       }},
      {{48}, [](int v) { return v < 7; }, [](const Settings&, int) { return 100; }},
      {{21}, [](int v) { return v < 7; }, [](const Settings&, int) { return 50; }},
      {{16}, [](int v) { return v < 19; }, [](const Settings&, int) { return 57; }},
      {{26}, [](int v) { return v < 20; }, [](const Settings&, int) { return 0; }},
      {{40}, [](int v) { return v < 21; }, [](const Settings&, int) { return 50; }},
      {{45}, [](int v) { return v < 24; }, [](const Settings&, int) { return 0; }},
      {{11}, [](int v) { return v < 24; },
       [](const Settings& s, int) { return static_cast<int32_t>(s.extraValue[1] / 0.3); }},
  };
  return rules;
}

// Every version from 1 to 51: each field holds its stored value when the version has its
// slot, its upgrade value when a rule applies, and its earlier value otherwise.
TEST(SettingsCodec, EveryVersionReadsItsSlotsAndAppliesItsRules) {
  const Settings stored = Distinct(0);
  const Settings before = Distinct(5000);
  for (int version = 1; version <= 51; ++version) {
    SCOPED_TRACE(version);
    Settings read = before;
    Parse(FileOfVersion(version, stored), read);
    for (const test::SlotSpec& slot : SlotTable()) {
      // These slots hold the version or constants and stand for no field of the record.
      if (slot.slot == 1 || slot.slot == 44 || slot.slot == 58 || slot.slot == 66) continue;
      if (slot.slot >= 34 && slot.slot <= 36) continue;  // the same field as slots 31..33
      // The plain expectation comes first and an applicable rule then replaces it. For version 1,
      // slot 48 starts as the earlier color and ends as 100.
      int32_t expected = slot.since <= version ? slot.stored(stored) : slot.stored(before);
      for (const UpgradeRule& rule : UpgradeRules()) {
        for (int s : rule.slots) {
          if (s == slot.slot && rule.applies(version)) expected = rule.value(stored, s);
        }
      }
      // Reads the field back through the table's own getter, so directions are compared as
      // hundredths.
      EXPECT_EQ(slot.stored(read), expected) << "slot " << slot.slot;
    }
  }
}

TEST(SettingsCodec, VersionsAbove50ReadAs50AndBelow1As1) {
  const Settings stored = Distinct(0);
  std::vector<uint8_t> bytes = EncodeSettings(stored);
  Settings as50 = Distinct(300);
  Parse(bytes, as50);
  // The low byte of the big-endian version, which turns 50 into 77. The parser still reports the
  // number it found, and only the reading follows version 50.
  bytes[3] = 77;
  Settings as77 = Distinct(300);
  EXPECT_EQ(Parse(bytes, as77).version, 77);
  ExpectSameFields(as50, as77);

  std::vector<uint8_t> v1 = FileOfVersion(1, stored);
  // Each parse starts from a fresh Distinct(300), so fields that the file does not hold are equal
  // before the comparison.
  Settings as1 = Distinct(300);
  Parse(v1, as1);
  v1[0] = v1[1] = v1[2] = v1[3] = 0xFF;  // version -1
  Settings asMinus1 = Distinct(300);
  Parse(v1, asMinus1);
  ExpectSameFields(as1, asMinus1);
}

// A file cut anywhere: each field whose slot lies wholly inside the bytes takes the stored
// value, every other field keeps its value.
TEST(SettingsCodec, TruncatedFileReadsTheWholeSlotsItHolds) {
  const Settings stored = Distinct(0);
  const Settings before = Distinct(5000);
  const std::vector<uint8_t> full = EncodeSettings(stored);
  // Runs from no bytes to all 280. The version is 50, above the range of each upgrade rule, so
  // stored values are expected unchanged.
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    Settings read = before;
    const ParsedSettings parsed = ParseSettings(full.data(), length, read);
    EXPECT_EQ(parsed.hasVersion, length >= 4);
    for (const test::SlotSpec& slot : SlotTable()) {
      // At 132 bytes slots 31 to 33 are complete and have set the colour, although slot 34 itself
      // is still missing.
      if (slot.slot >= 34 && slot.slot <= 36) continue;  // the second copy of slots 31..33
      // Slot n ends at byte 4 * n: with 7 bytes only the version is whole, and slot 2 needs 8.
      const bool inside = length >= 4 * static_cast<size_t>(slot.slot) && length >= 4;
      const Settings& source = inside ? stored : before;
      EXPECT_EQ(slot.stored(read), slot.stored(source)) << "slot " << slot.slot;
    }
    EXPECT_STREQ(read.settingsName, before.settingsName);
  }
}

TEST(SettingsCodec, TruncatedOldFileOnlyRecomputesFieldsItRead) {
  const Settings stored = Distinct(0);
  const std::vector<uint8_t> v1 = FileOfVersion(1, stored);
  Settings read = Distinct(5000);
  const Settings before = read;
  // The 80 bytes include extraValue[1] in slot 11 but not brightness in slot 21, which still ends
  // at 50 because its rule needs no stored value.
  ParseSettings(v1.data(), 4 * 20, read);  // slots 1..20: texture (25) is missing
  EXPECT_EQ(read.texture, before.texture);
  EXPECT_EQ(read.extraValue[1], static_cast<int32_t>(stored.extraValue[1] / 0.3));
  EXPECT_EQ(read.density, 57);  // rules that set a constant apply by version
  EXPECT_EQ(read.brightness, 50);
}

TEST(SettingsCodec, ExtremeStoredValuesNeitherOverflowNorTrap) {
  Settings stored = Distinct(0);
  stored.texture = INT32_MIN;
  stored.extraValue[1] = INT32_MAX;
  std::vector<uint8_t> v1 = FileOfVersion(1, stored);
  Settings read = Distinct(5000);
  Parse(v1, read);
  // Unsigned arithmetic gives 0x80000064, which is -2147483548 as a signed number.
  EXPECT_EQ(read.texture, static_cast<int32_t>(100u - 0x80000000u));  // wraps like 32 bits
  EXPECT_EQ(read.extraValue[1], INT32_MAX);                           // clamped, not undefined

  Settings huge = Distinct(0);
  // A plain cast of these values to int32_t would be undefined. The encoder is expected to go to
  // the nearest limit, and to 0 for NaN.
  huge.direction1[0] = 1e30f;
  huge.direction1[1] = -1e30f;
  huge.direction1[2] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<uint8_t> bytes = EncodeSettings(huge);
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 49)), INT32_MAX);
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 50)), INT32_MIN);
  EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 4 * 51)), 0);
}

TEST(SettingsCodec, ThumbnailBlocksAreLocatedAndClamped) {
  std::vector<uint8_t> bytes = EncodeSettings(Distinct(0));
  // Removes the zero flag at byte 276 so that a hand-made block can take its place.
  bytes.resize(bytes.size() - 4);
  test::Put32(bytes, 2);    // a kind this reader does not know
  test::Put32(bytes, 300);  // width
  // Converts to 0xFFFFFFFB, which the parser reads as a negative height and raises to 0.
  test::Put32(bytes, -5);   // height
  test::Put32(bytes, 6);    // length
  for (int i = 0; i < 6; ++i) bytes.push_back(0xAB);
  Settings s;
  const ParsedSettings parsed = Parse(bytes, s);
  EXPECT_TRUE(parsed.jpeg.begun);
  EXPECT_EQ(parsed.jpeg.flag, 2);
  EXPECT_EQ(parsed.jpeg.width, 128);
  EXPECT_EQ(parsed.jpeg.height, 0);
  EXPECT_EQ(parsed.jpeg.length, 6);
  // The block starts at 276 and its four words take 16 bytes, so the data begin at 292.
  EXPECT_EQ(parsed.jpeg.dataOffset, 292u);
  EXPECT_EQ(parsed.jpeg.dataAvailable, 6u);
  EXPECT_TRUE(parsed.legacy.begun);
  EXPECT_EQ(parsed.legacy.flag, 0);
}

TEST(SettingsCodec, LegacyThumbnailPixelsAreSkippedToReachTheLaterSlots) {
  // A version 23 file whose legacy block holds a 2 x 2 picture: slots 67..69 follow it.
  const Settings stored = Distinct(0);
  // Version 21 stops just before slot 66, at 260 bytes. Changing the version byte to 23 afterwards
  // leaves room to add the legacy block by hand.
  std::vector<uint8_t> bytes = FileOfVersion(21, stored);
  bytes[3] = 23;
  test::Put32(bytes, 1);
  test::Put32(bytes, 2);
  test::Put32(bytes, 99);  // the height is ignored
  // The width alone sets the size: 2 * 2 pixels of 3 bytes make 12. If the height of 99 counted,
  // the colour words behind would be taken for pixels.
  for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<uint8_t>(i));
  for (uint16_t w : {stored.extraColour[4].red, stored.extraColour[4].green, stored.extraColour[4].blue}) {
    test::Put32(bytes, w);
  }
  Settings read = Distinct(5000);
  const ParsedSettings parsed = Parse(bytes, read);
  EXPECT_EQ(parsed.legacy.width, 2);
  EXPECT_EQ(parsed.legacy.dataAvailable, 12u);
  EXPECT_EQ(read.extraColour[4], stored.extraColour[4]);
  EXPECT_FALSE(parsed.jpeg.begun);
}

TEST(DotDirectoryCodec, ShortBytesLeaveTheMissingFlagsAtZero) {
  int32_t filled[kDotCount];
  // Starting from 9 proves that the zeros expected below were written by the parser.
  for (int32_t& f : filled) f = 9;
  std::vector<uint8_t> bytes;
  test::Put32(bytes, 12345);  // the version is not looked at
  test::Put32(bytes, 1);
  // A flag is kept as stored and not reduced to 0 or 1.
  test::Put32(bytes, 7);
  bytes.push_back(1);  // a partial value
  ParseDotDirectory(bytes.data(), bytes.size(), filled);
  EXPECT_EQ(filled[0], 1);
  EXPECT_EQ(filled[1], 7);
  for (int i = 2; i < kDotCount; ++i) EXPECT_EQ(filled[i], 0) << i;
}

}  // namespace
}  // namespace vx
