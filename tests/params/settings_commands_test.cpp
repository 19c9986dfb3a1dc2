#include "core/parameters.h"
#include "params/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "params/settings_file.h"
#include "params/state_files.h"
#include "params_test_support.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::Distinct;
using test::ExpectSameFields;

TEST(SettingsNames, SaveNameRules) {
  struct Case {
    const char* name;
    const char* prepared;
    const char* suggested;
  };
  const Case cases[] = {
      {"", "Vellastrix settings.q9r", "Vellastrix settings"},
      {"a.b.q9r", "a.b.q9r", "a.b"},
      {"preset", "preset.q9r", "preset"},
      {"stars.txt", "stars.q9r", "stars"},
      {"dot 3", "dot 3.q9r", "dot 3"},
  };
  for (const Case& c : cases) {
    Settings s;
    SetName(s.settingsName, c.name);
    PrepareNameForSave(s);
    EXPECT_STREQ(s.settingsName, c.prepared) << c.name;
    EXPECT_EQ(SuggestedSaveName(s), c.suggested) << c.name;
  }
}

TEST(SettingsNames, ChosenFileSetsTheFolderAndTheName) {
  Settings s = Distinct(0);
  RememberChosenFile(s, "/home/me/presets/blue.q9r");
  EXPECT_STREQ(s.folders[kSettingsFolderSlot], "/home/me/presets/");
  EXPECT_STREQ(s.settingsName, "blue.q9r");
  EXPECT_STREQ(s.folders[kSourceFolderSlot], Distinct(0).folders[kSourceFolderSlot]);
}

class SettingsCommandsTest : public test::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    ASSERT_TRUE(PrepareStateThumbnail(thumb_));
  }
  StateThumbnail thumb_;
};

TEST_F(SettingsCommandsTest, SavedFileOpensWithEveryStoredField) {
  Settings saved = Distinct(0);
  const std::string path = (folder_ / "mine.q9r").string();
  ASSERT_EQ(SaveSettingsAs(path, saved, thumb_), kSettingsOk);
  EXPECT_STREQ(saved.settingsName, "mine.q9r");
  EXPECT_GT(fs::file_size(path), 292u);  // with its thumbnail

  Settings opened = Distinct(400);
  ASSERT_EQ(OpenSettingsAs(path, opened, thumb_), kSettingsOk);
  Settings expected = Distinct(400);
  CopySnapshot(saved, expected);
  expected.extraValue[18] = saved.extraValue[18];
  SetName(expected.folders[kSettingsFolderSlot], (folder_ / "").string().c_str());
  ExpectSameFields(expected, opened);
  EXPECT_EQ(thumb_.recordedSize, 128);
}

TEST_F(SettingsCommandsTest, OpeningAVanishedFileLeavesFactoryDefaults) {
  Settings s = Distinct(0);
  EXPECT_EQ(OpenSettingsAs((folder_ / "gone.q9r").string(), s, thumb_), kSettingsCannotOpen);
  Settings factory = Distinct(0);
  SetFactoryDefaults(factory);
  EXPECT_EQ(s.density, 29);
  EXPECT_EQ(s.colourA1, factory.colourA1);
  EXPECT_EQ(s.texture, factory.texture);
  EXPECT_STREQ(s.settingsName, "gone.q9r");
}

TEST_F(SettingsCommandsTest, DisplayLoadNeedsASettingsFileName) {
  Settings s = Distinct(0);
  const std::string path = (folder_ / "x.Q9R").string();
  ASSERT_EQ(WriteSettingsFile(path, s, &thumb_), kSettingsOk);
  thumb_.recordedSize = 0;
  EXPECT_TRUE(LoadThumbnailForDisplay(path, thumb_));
  EXPECT_EQ(thumb_.recordedSize, 128);
  const std::string other = (folder_ / "x.txt").string();
  fs::copy_file(path, other);
  EXPECT_FALSE(LoadThumbnailForDisplay(other, thumb_));
  EXPECT_EQ(thumb_.recordedSize, 128);  // the last recorded size stays; the ramp is shown
}

TEST_F(SettingsCommandsTest, FailedWriteKeepsTheOldFile) {
  const std::string path = (folder_ / "keep.q9r").string();
  ASSERT_EQ(WriteSettingsFile(path, Distinct(0), nullptr), kSettingsOk);
  const std::vector<uint8_t> old = test::ReadWholeFile(path);
  // A folder that does not exist cannot take the fresh file.
  EXPECT_EQ(WriteSettingsFile((folder_ / "no such folder" / "keep.q9r").string(), Distinct(1), nullptr),
            kSettingsCannotOpen);
  EXPECT_EQ(test::ReadWholeFile(path), old);
  // Nor does a read-only file get replaced.
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_EQ(WriteSettingsFile(path, Distinct(1), &thumb_), kSettingsCannotOpen);
  EXPECT_EQ(test::ReadWholeFile(path), old);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  // A shorter rewrite leaves no stale bytes behind.
  ASSERT_EQ(WriteSettingsFile(path, Distinct(0), &thumb_), kSettingsOk);
  ASSERT_EQ(WriteSettingsFile(path, Distinct(0), nullptr), kSettingsOk);
  EXPECT_EQ(fs::file_size(path), 280u);
}

TEST_F(SettingsCommandsTest, FolderRefreshRewritesMatchingFiles) {
  const fs::path presets = folder_ / "presets";
  fs::create_directory(presets);
  const Settings old = Distinct(0);
  test::WriteWholeFile(presets / "a.q9q", test::FileOfVersion(1, old));
  test::WriteWholeFile(presets / "b.Q5Q", test::FileOfVersion(30, old));
  test::WriteWholeFile(presets / "c.q9r", test::FileOfVersion(1, old));
  test::WriteWholeFile(presets / "d.q9q", test::FileOfVersion(1, old));
  fs::permissions(presets / "d.q9q", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(presets / "e.q9q");
  test::WriteWholeFile(presets / "f.q5q", test::FileOfVersion(1, old));
  test::WriteWholeFile(presets / "g.q9q", test::FileOfVersion(1, old));
  test::WriteWholeFile(presets / "g.q5q", test::FileOfVersion(2, old));

  Settings current = Distinct(600);
  const Settings before = current;
  std::vector<std::string> rendered;
  std::vector<uint8_t> pixels(32 * 32 * 3, 90);
  const int count = RefreshFolder((presets / "b.Q5Q").string(), current, thumb_,
                                  [&](const Settings& s) {
                                    rendered.push_back(s.settingsName);
                                    return PreviewPixels{pixels.data(), 32, 32, 32 * 32, 3};
                                  });
  EXPECT_EQ(count, 5);  // a, b, f, g.q5q and g.q9q
  EXPECT_EQ(rendered, (std::vector<std::string>{"a.q9q", "b.Q5Q", "f.q5q", "g.q5q", "g.q9q"}));
  EXPECT_FALSE(fs::exists(presets / "a.q9q"));
  ASSERT_TRUE(fs::exists(presets / "a.q5q"));
  const std::vector<uint8_t> a = test::ReadWholeFile(presets / "a.q5q");
  EXPECT_EQ(test::Get32(a, 0), 50u);
  EXPECT_EQ(test::Get32(a, 276), 1u);  // with a fresh thumbnail
  EXPECT_EQ(test::Get32(test::ReadWholeFile(presets / "c.q9r"), 0), 1u);
  EXPECT_EQ(test::Get32(test::ReadWholeFile(presets / "d.q9q"), 0), 1u);
  EXPECT_TRUE(fs::exists(presets / "g.q9q"));  // its new name was taken: not renamed
  EXPECT_STREQ(current.folders[kSourceFolderSlot], (presets / "").string().c_str());

  // The settings of the moment come back afterwards.
  Settings expected = before;
  SetName(expected.folders[kSourceFolderSlot], (presets / "").string().c_str());
  ExpectSameFields(expected, current);
}

}  // namespace
}  // namespace vx
