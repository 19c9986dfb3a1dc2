// The requests the file commands make of the toolkit's file dialogs: filter, default
// extension, replace prompt, start folder and the thumbnail preview of the settings open dialog.

#include <gtest/gtest.h>

#include "driver/plugin_state.h"
#include "params/thumbnail.h"
#include "ui/file_commands.h"

namespace vx {
namespace {

TEST(FileRequests, EachKindHasItsFilterFolderAndPrompt) {
  Settings settings;
  SetName(settings.folders[kFolderSettings], "/home/u/presets/");
  SetName(settings.folders[kFolderExport], "/home/u/exports/");
  gSettings = &settings;
  struct Case {
    FileType type;
    bool save;
    int slot;
    const char* pattern;
    const char* extension;
    const char* folder;
    bool preview;
  };
  const Case cases[] = {
      {FileType::kSettings, true, kFolderSettings, "*.q9r", "q9r", "/home/u/presets/", false},
      {FileType::kSettings, false, kFolderSettings, "*.q9r", "q9r", "/home/u/presets/", true},
      {FileType::kPsd, true, kFolderExport, "*.psd", "psd", "/home/u/exports/", false},
      {FileType::kHtml, true, kFolderExport, "*.html", "html", "/home/u/exports/", false},
      {FileType::kSettings, false, kFolderCatalogue, "*.q9r", "q9r", "", true},
  };
  for (const Case& c : cases) {
    FileDialogArgs args;
    args.type = c.type;
    args.save = c.save;
    args.title = "t";
    args.suggestedName = "name";
    args.folderSlot = c.slot;
    const ui::FileRequest r = BuildFileRequest(args);
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].pattern, c.pattern);
    EXPECT_EQ(r.defaultExtension, c.extension);
    EXPECT_EQ(r.folder, c.folder);
    EXPECT_EQ(r.save, c.save);
    EXPECT_EQ(r.confirmReplace, c.save);  // the save dialogs ask before replacing a file
    EXPECT_EQ(static_cast<bool>(r.preview), c.preview) << c.pattern << " save " << c.save;
    EXPECT_EQ(r.fileName, "name");
  }
  EXPECT_EQ(FilterFor(FileType::kSettings).description, "Vellastrix presets (*.q9r)");
  EXPECT_EQ(FilterFor(FileType::kPsd).description, "Photoshop files (*.psd)");
  EXPECT_EQ(FilterFor(FileType::kHtml).description, "HTML files (*.html)");
  gSettings = nullptr;
}

TEST(FileRequests, ThePreviewBoxShowsTheSelectedPresetsThumbnail) {
  PluginState state;
  ASSERT_TRUE(PrepareStateThumbnail(state.thumbnail));
  gState = &state;
  ui::Bitmap box{130, 130, std::vector<uint32_t>(130 * 130, 0)};
  // Not a settings file: the blank ramp shows only once a thumbnail has been recorded.
  PaintSelectedFilePreview("/nowhere/picture.png", box);
  EXPECT_EQ(box.pixels[0], 0xFFFFFFFFu);  // white: nothing painted
  state.thumbnail.recordedSize = kThumbnailSize;
  PaintSelectedFilePreview("/nowhere/picture.png", box);
  // The ramp: white at the top, grey 128 at the bottom.
  EXPECT_GE(box.pixels[0] & 0xFF, 250u);
  EXPECT_LT(box.pixels[129 * 130] & 0xFF, 140u);
  ReleaseStateThumbnail(state.thumbnail);
  gState = nullptr;
}

}  // namespace
}  // namespace vx
