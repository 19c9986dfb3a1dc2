#include "glue/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vx {
namespace {

TEST(GlueCatalogue, CodesPackFromTheMostSignificantByte) {
  EXPECT_EQ(FourCCOf("GL62"), 0x474C3632u);
  EXPECT_EQ(FourCCOf("GL01"), 0x474C3031u);
  EXPECT_EQ(FourCCOf("<NO>"), 0x3C4E4F3Eu);
}

TEST(GlueCatalogue, NamesOfSelectedIds) {
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {
      {1, "normal"},       {2, "procedural +"}, {3, "procedural -"}, {14, "exclusion"},
      {15, "color"},       {26, "hard diff"},   {36, "and"},         {52, "hard mix"},
      {59, "sinister"},    {62, "screendim"},   {63, "starbright"},  {69, "contrast negate"},
      {0, ""},             {70, ""},            {-1, ""},            {1 << 30, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GlueName(c.id), c.name) << c.id;
}

TEST(GlueCatalogue, EveryIdHasADistinctName) {
  std::set<std::string> names;
  for (int32_t id = 1; id <= kGlueModeCount; ++id) {
    EXPECT_FALSE(GlueName(id).empty()) << id;
    names.emplace(GlueName(id));
  }
  EXPECT_EQ(names.size(), 69u);
}

TEST(GlueCatalogue, CodesRoundTripForEveryId) {
  for (int32_t id = 1; id <= kGlueModeCount; ++id) {
    const uint32_t code = GlueCodeFromId(id);
    EXPECT_EQ(code >> 16, 0x474Cu) << id;  // "GL"
    const GlueLookup back = GlueIdFromCode(kGlueType, code);
    EXPECT_TRUE(back.ok) << id;
    EXPECT_EQ(back.id, id);
  }
  EXPECT_EQ(GlueCodeFromId(9), FourCCOf("GL09"));
  EXPECT_EQ(GlueCodeFromId(62), FourCCOf("GL62"));
}

TEST(GlueCatalogue, IdsOutsideTheRangeWriteNoCode) {
  for (int32_t id : {0, 70, -1, 100}) EXPECT_EQ(GlueCodeFromId(id), kGlueNoCode) << id;
  EXPECT_EQ(kGlueNoCode, 0x3C4E4F3Eu);
}

TEST(GlueCatalogue, UnknownCodesAndTypesReadAsIdZero) {
  const struct {
    uint32_t type;
    char code[5];
  } cases[] = {
      {kGlueType, "GL70"}, {kGlueType, "GL00"}, {kGlueType, "GL99"},
      {kGlueType, "GL6x"}, {kGlueType, "<NO>"}, {kGlueType, "XL01"},
      {FourCCOf("GLtx"), "GL01"},           {kGlueKey, "GL05"},
  };
  for (const auto& c : cases) {
    const GlueLookup r = GlueIdFromCode(c.type, FourCCOf(c.code));
    EXPECT_FALSE(r.ok) << c.code;
    EXPECT_EQ(r.id, 0) << c.code;
  }
}

TEST(GlueCatalogue, MenuItemKSelectsIdK) {
  const auto menu = GlueMenuOrder();
  ASSERT_EQ(menu.size(), 69u);
  for (size_t k = 0; k < menu.size(); ++k) EXPECT_EQ(menu[k], static_cast<int32_t>(k) + 1);
}

TEST(GlueCatalogue, DictionaryListsSixtyOneEntries) {
  const auto dict = GlueDictionary();
  ASSERT_EQ(dict.size(), 61u);
  std::set<int32_t> ids;
  for (const GlueDictionaryEntry& e : dict) {
    const GlueLookup r = GlueIdFromCode(kGlueType, e.code);
    ASSERT_TRUE(r.ok) << e.name;
    ids.insert(r.id);
    EXPECT_EQ(e.description, e.name);
    if (r.id != 26) {
      EXPECT_EQ(e.name, GlueName(r.id)) << r.id;
    }
  }
  std::set<int32_t> expected;
  for (int32_t id = 1; id <= 59; ++id) expected.insert(id);
  expected.insert(62);
  expected.insert(63);
  EXPECT_EQ(ids, expected);
}

TEST(GlueCatalogue, DictionaryNamesId26Differently) {
  for (const GlueDictionaryEntry& e : GlueDictionary()) {
    if (e.code == FourCCOf("GL26")) {
      EXPECT_EQ(e.name, "harsh diff");
      EXPECT_EQ(e.description, "harsh diff");
      return;
    }
  }
  FAIL() << "no GL26 entry";
}

}  // namespace
}  // namespace vx
