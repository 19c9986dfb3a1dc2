#include "core/parameters.h"
#include "params/state_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "params/settings_file.h"
#include "params_test_support.h"
#include "../test_system.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::Distinct;
using test::ExpectSameFields;

class StateFilesTest : public test::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    ASSERT_TRUE(PrepareStateThumbnail(thumb_));
    preview_.assign(64 * 48 * 3, 128);
    view_ = {preview_.data(), 64, 48, 64 * 48, 3};
  }

  DotUpdate Store(int dot, const Settings& s, bool markFilled = true) {
    return StoreDot(dot, markFilled, s, dots_, thumb_, view_, dotPreview_);
  }

  // A new filter run: the table comes back from the directory file only.
  void NewRun() {
    SaveDotDirectory(dots_);
    ClearDotTable(dots_);
    LoadDotDirectory(dots_);
    OpenDotsPanel(dots_);
  }

  StateThumbnail thumb_;
  std::vector<uint8_t> preview_;
  PreviewPixels view_;
  DotTable dots_;
  ImagePyramid dotPreview_;
};

TEST_F(StateFilesTest, FilesHaveTheirFixedNamesInTheStateFolder) {
  EXPECT_EQ(fs::path(CachedSettingsPath()), folder_ / "Vellastrix cached settings D");
  EXPECT_EQ(fs::path(DotDirectoryPath()), folder_ / "Vellastrix directory 2");
  EXPECT_EQ(fs::path(DotFilePath(0)), folder_ / "Vellastrix A memory dot 0.q9r");
  EXPECT_EQ(fs::path(DotFilePath(25)), folder_ / "Vellastrix A memory dot 25.q9r");
  EXPECT_EQ(fs::path(UndoFilePath(1)), folder_ / "Vellastrix undo 1");
}

TEST_F(StateFilesTest, DirectoryAfterStoringDots0And24) {
  Store(0, Distinct(0));
  Store(24, Distinct(100));
  SaveDotDirectory(dots_);
  const std::vector<uint8_t> bytes = test::ReadWholeFile(DotDirectoryPath());
  ASSERT_EQ(bytes.size(), 104u);
  EXPECT_EQ(test::Get32(bytes, 0), 50u);
  for (int i = 0; i < kDotCount; ++i) {
    EXPECT_EQ(test::Get32(bytes, 4 + 4 * i), i == 0 || i == 24 ? 1u : 0u) << i;
  }
  ClearDotTable(dots_);
  LoadDotDirectory(dots_);
  EXPECT_EQ(dots_.filled[0], 1);
  EXPECT_EQ(dots_.filled[24], 1);
  EXPECT_EQ(dots_.filled[1], 0);
}

TEST_F(StateFilesTest, MissingFilesLoadNothing) {
  for (int32_t& f : dots_.filled) f = 1;
  LoadDotDirectory(dots_);
  for (int32_t f : dots_.filled) EXPECT_EQ(f, 0);
  Settings s = Distinct(3);
  const Settings before = s;
  LoadCachedSettings(s, thumb_);
  EXPECT_EQ(RestoreDot(4, s, dots_, thumb_).repaintDots, 1u << 4);
  Settings expected = before;
  SetName(expected.settingsName, "dot 5");  // the restore names the settings before reading
  ExpectSameFields(expected, s);
}

TEST_F(StateFilesTest, CachedSettingsRoundTrip) {
  const Settings saved = Distinct(0);
  SaveCachedSettings(saved);
  EXPECT_EQ(fs::file_size(CachedSettingsPath()), 280u);  // no thumbnail
  Settings loaded = Distinct(900);
  LoadCachedSettings(loaded, thumb_);
  Settings expected = Distinct(900);
  CopySnapshot(saved, expected);
  SetName(expected.settingsName, Distinct(900).settingsName);
  expected.extraValue[18] = saved.extraValue[18];
  ExpectSameFields(expected, loaded);
}

// Each replacement waits for the disk; a save that would not change the file is skipped, and
// one that does replaces the file whole.
TEST_F(StateFilesTest, SavingUnchangedStateLeavesTheFilesAlone) {
  SaveCachedSettings(Distinct(0));
  SaveDotDirectory(dots_);
  const uint64_t before = testing::FileIdentity(CachedSettingsPath());
  const uint64_t directoryBefore = testing::FileIdentity(DotDirectoryPath());
  ASSERT_NE(before, 0u);
  ASSERT_NE(directoryBefore, 0u);
  SaveCachedSettings(Distinct(0));
  SaveDotDirectory(dots_);
  EXPECT_EQ(testing::FileIdentity(CachedSettingsPath()), before);
  EXPECT_EQ(testing::FileIdentity(DotDirectoryPath()), directoryBefore);

  SaveCachedSettings(Distinct(5));
  EXPECT_NE(testing::FileIdentity(CachedSettingsPath()), before);
  Settings loaded = Distinct(900);
  LoadCachedSettings(loaded, thumb_);
  EXPECT_EQ(loaded.density, Distinct(5).density);
}

TEST_F(StateFilesTest, StoredDotRestoresAsDot1AndBecomesCurrent) {
  Store(3, Distinct(300));
  const Settings stored = Distinct(0);
  const DotUpdate update = Store(0, stored);
  EXPECT_EQ(update.repaintDots, (1u << 0) | (1u << 3));  // dot 3 demoted, dot 0 current
  EXPECT_TRUE(update.previewShown);
  EXPECT_EQ(dots_.hovered, 0);
  EXPECT_EQ(dots_.display[3], kDotFilled);
  EXPECT_TRUE(fs::exists(folder_ / "Vellastrix A memory dot 0.q9r"));

  Settings s = Distinct(700);
  const DotUpdate restored = RestoreDot(0, s, dots_, thumb_);
  EXPECT_STREQ(s.settingsName, "dot 1");
  EXPECT_EQ(s.density, stored.density);
  EXPECT_EQ(s.extraValue[18], stored.extraValue[18]);
  EXPECT_EQ(s.colourB1, stored.colourB1);
  EXPECT_EQ(dots_.display[0], kDotCurrent);
  EXPECT_EQ(restored.repaintDots, 1u << 0);
}

TEST_F(StateFilesTest, ClearAndForgetKeepTheFiles) {
  Store(3, Distinct(0));
  Store(5, Distinct(50));
  const DotUpdate cleared = ClearDot(3, dots_);
  EXPECT_TRUE(cleared.previewCleared);
  EXPECT_EQ(dots_.display[3], kDotEmpty);
  EXPECT_EQ(dots_.hovered, -1);
  ForgetDot(5, dots_);
  EXPECT_EQ(dots_.filled[5], 0);
  EXPECT_EQ(dots_.display[5], kDotCurrent);  // still looks filled while the dialog stays open

  // The forgotten dot still restores.
  Settings s = Distinct(900);
  RestoreDot(5, s, dots_, thumb_);
  EXPECT_EQ(s.density, Distinct(50).density);

  EXPECT_TRUE(fs::exists(DotFilePath(3)));
  EXPECT_TRUE(fs::exists(DotFilePath(5)));
  NewRun();
  EXPECT_EQ(dots_.display[3], kDotEmpty);
  EXPECT_EQ(dots_.display[5], kDotEmpty);
  EXPECT_TRUE(fs::exists(DotFilePath(3)));
}

TEST_F(StateFilesTest, OpeningSettingsGoIntoTheFirstFreeDotWithoutBeingRecorded) {
  dots_.filled[0] = 1;
  dots_.filled[1] = 1;
  OpenDotsPanel(dots_);
  DotUpdate update;
  EXPECT_EQ(KeepSettingsInFreeDot(Distinct(0), dots_, thumb_, view_, dotPreview_, &update), 2);
  EXPECT_EQ(dots_.filled[2], 0);
  EXPECT_EQ(dots_.display[2], kDotCurrent);
  EXPECT_EQ(dots_.hovered, 2);
  NewRun();
  EXPECT_EQ(dots_.display[2], kDotEmpty);

  for (int32_t& f : dots_.filled) f = 1;
  EXPECT_EQ(KeepSettingsInFreeDot(Distinct(0), dots_, thumb_, view_, dotPreview_, &update), -1);
}

TEST_F(StateFilesTest, HoverShowsFilledDotsAndClearsOnEmptyOnes) {
  Store(7, Distinct(0));
  dots_.hovered = -1;
  DotUpdate update = HoverDot(7, dots_, thumb_, dotPreview_);
  EXPECT_TRUE(update.previewShown);
  EXPECT_EQ(dots_.hovered, 7);
  EXPECT_EQ(dotPreview_.Width(), kDotPreviewSize);
  EXPECT_FALSE(HoverDot(7, dots_, thumb_, dotPreview_).previewShown);  // already hovered
  update = HoverDot(8, dots_, thumb_, dotPreview_);
  EXPECT_TRUE(update.previewCleared);
  EXPECT_EQ(dots_.hovered, -1);
}

TEST_F(StateFilesTest, DotIndicesOutsideTheVisibleDotsAreIgnored) {
  Settings s = Distinct(0);
  for (int dot : {-1, 25, 1000}) {
    EXPECT_EQ(Store(dot, s).repaintDots, 0u);
    EXPECT_EQ(RestoreDot(dot, s, dots_, thumb_).repaintDots, 0u);
    EXPECT_FALSE(ShowDotThumbnail(dot, thumb_, dotPreview_));
    ClearDot(dot, dots_);
    ForgetDot(dot, dots_);
  }
  EXPECT_FALSE(fs::exists(DotFilePath(25)));
}

TEST_F(StateFilesTest, ScratchDotSetsSettingsAside) {
  const Settings aside = Distinct(0);
  SaveScratchDot(aside, thumb_);
  EXPECT_TRUE(fs::exists(folder_ / "Vellastrix A memory dot 25.q9r"));
  Settings s = Distinct(800);
  LoadScratchDot(s, thumb_);
  EXPECT_EQ(s.texture, aside.texture);
}

TEST_F(StateFilesTest, WithoutAUsableStateFolderNothingIsReadOrWritten) {
  // A plain file where the folder should be: the state folder is refused.
  test::WriteWholeFile(folder_ / "not a folder", {1, 2, 3});
  testing::SetEnv("VELLASTRIX_STATE_DIR", (folder_ / "not a folder").string());
  EXPECT_EQ(CachedSettingsPath(), "");
  Settings s = Distinct(0);
  SaveCachedSettings(s);
  Store(0, s);
  SaveDotDirectory(dots_);
  UndoSlots undo;
  ResetUndo(undo);
  Checkpoint(s, undo, true);
  Settings later = Distinct(100);
  Checkpoint(later, undo, false);
  // The undo file is missing: the slot's own copy still comes back.
  ASSERT_TRUE(Undo(later, undo, thumb_));
  EXPECT_EQ(later.density, s.density);
  Settings loaded = Distinct(200);
  LoadCachedSettings(loaded, thumb_);
  EXPECT_EQ(loaded.density, Distinct(200).density);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

class UndoTest : public StateFilesTest {
 protected:
  UndoSlots undo_;
};

TEST_F(UndoTest, UndoBeforeAnyChangeDoesNothing) {
  ResetUndo(undo_);
  Settings s = Distinct(0);
  Checkpoint(s, undo_, true);  // the checkpoint taken as the dialog opens
  const Settings before = s;
  EXPECT_FALSE(Undo(s, undo_, thumb_));
  ExpectSameFields(before, s);
  EXPECT_EQ(undo_.slotIndex, 1);
}

TEST_F(UndoTest, TwoUndosReturnToTheLaterState) {
  ResetUndo(undo_);
  const Settings first = Distinct(0);
  Settings s = first;
  Checkpoint(s, undo_, true);
  EXPECT_TRUE(fs::exists(UndoFilePath(1)));
  Settings second = Distinct(500);
  second.extraValue[18] = 4242;
  s = second;
  Checkpoint(s, undo_, false);
  EXPECT_FALSE(fs::exists(UndoFilePath(0)));

  ASSERT_TRUE(Undo(s, undo_, thumb_));
  EXPECT_EQ(s.density, first.density);
  EXPECT_STREQ(s.settingsName, first.settingsName);
  EXPECT_EQ(s.extraValue[18], first.extraValue[18]);  // from the disk copy
  ASSERT_TRUE(Undo(s, undo_, thumb_));
  EXPECT_EQ(s.density, second.density);
  EXPECT_STREQ(s.settingsName, second.settingsName);
  EXPECT_EQ(s.extraValue[18], first.extraValue[18]);  // no disk copy: not restored
  ASSERT_TRUE(Undo(s, undo_, thumb_));
  EXPECT_EQ(s.density, first.density);
}

TEST_F(UndoTest, RunStateAndFoldersAreNotPartOfACheckpoint) {
  ResetUndo(undo_);
  Settings s = Distinct(0);
  Checkpoint(s, undo_, false);
  Settings later = Distinct(100);
  Checkpoint(later, undo_, false);
  Undo(later, undo_, thumb_);
  EXPECT_EQ(later.previewScale, Distinct(100).previewScale);
  EXPECT_STREQ(later.folders[0], Distinct(100).folders[0]);
  EXPECT_EQ(later.texture, s.texture);
}

}  // namespace
}  // namespace vx
