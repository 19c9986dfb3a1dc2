#include "ui/file_commands.h"

#include <algorithm>

#include "documents/catalogue.h"
#include "documents/psd_export.h"
#include "driver/plugin_state.h"
#include "params/settings_commands.h"
#include "params/settings_file.h"
#include "platform/file.h"
#include "params/state_files.h"
#include "ui/aux_dialogs.h"
#include "ui/pictures.h"
#include "ui/preview_pane.h"
#include "util/path.h"

namespace vx {

namespace {

// The open dialog's preview box: 87 x 80 dialog units.
constexpr int kPreviewBoxWidth = 130;
constexpr int kPreviewBoxHeight = 130;

constexpr char kSourceFolderTitle[] = "Choose any file in the source folder";

bool gFileDialogOpen = false;
bool gRefreshRunning = false;
bool gPageRunning = false;

void RememberFolder(int slot, const std::string& path) {
  const std::string folder = FolderPart(path);
  SetName(gSettings->folders[slot], folder == "*" ? "" : folder.c_str());
}

// Why a file the user chose could not be written there.
std::string WhyNotWritten(const std::string& path) {
  const std::string folder = FolderPart(path) == "*" ? "./" : FolderPart(path);
  if (!os::IsFolder(folder.c_str())) return "there is no folder " + folder;
  if (os::IsFolder(path.c_str())) return "a folder of that name is in the way";
  if (os::FileExists(path.c_str()) && os::IsReadOnly(path.c_str())) return "the file is read-only";
  if (os::IsReadOnly(folder.c_str())) return "the folder " + folder + " may not be written";
  return "it could not be written completely (the disk may be full)";
}

// A save the user asked for that failed is told, with the file and the reason.
void TellNotSaved(const std::string& path, const std::string& why) {
  ui::ShowMessage("The file " + path + " was not saved: " + why + ".", "Vellastrix",
                  ui::MessageKind::Warning);
}

void RepaintSettingsName(ui::Dialog& dialog) {
  dialog.Invalidate(dialog.ControlBox(kSettingsNameControl));
}

// Clears a flag when the command that set it ends.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ui::FileFilter FilterFor(FileType type) {
  switch (type) {
    case FileType::kPsd: return {"Photoshop files (*.psd)", "*.psd"};
    case FileType::kHtml: return {"HTML files (*.html)", "*.html"};
    case FileType::kSettings: break;
  }
  return {"Vellastrix presets (*.q9r)", "*.q9r"};
}

std::string DefaultExtension(FileType type) { return FilterFor(type).pattern.substr(2); }

ui::FileRequest BuildFileRequest(const FileDialogArgs& args) {
  ui::FileRequest request;
  request.title = args.title;
  request.folder = gSettings->folders[args.folderSlot];
  request.fileName = args.suggestedName;
  request.defaultExtension = DefaultExtension(args.type);
  request.filters = {FilterFor(args.type)};
  request.save = args.save;
  request.confirmReplace = args.save;
  if (!args.save && args.type == FileType::kSettings) {
    request.preview = PaintSelectedFilePreview;
    request.previewWidth = kPreviewBoxWidth;
    request.previewHeight = kPreviewBoxHeight;
  }
  return request;
}

std::optional<std::string> RunFileDialog(const FileDialogArgs& args) {
  if (gFileDialogOpen) return std::nullopt;
  const BusyFlag busy(gFileDialogOpen);
  const ui::FileRequest request = BuildFileRequest(args);
  if (request.preview) FillBlankRamp(gState->thumbnail);
  return ui::ChooseFile(request);
}

bool FileDialogOpen() { return gFileDialogOpen; }

void PaintSelectedFilePreview(const std::string& path, ui::Bitmap& box) {
  std::fill(box.pixels.begin(), box.pixels.end(), 0xFFFFFFFFu);
  LoadThumbnailForDisplay(path, gState->thumbnail);
  const ui::Bitmap picture = ThumbnailBitmap(gState->thumbnail, box.width, box.height);
  if (picture.width == box.width && picture.height == box.height) box.pixels = picture.pixels;
}

void SaveSettingsCommand(ui::Dialog& dialog) {
  Settings& s = *gSettings;
  CaptureFromPreview(gState->thumbnail, gState->preview);
  PrepareNameForSave(s);
  FileDialogArgs args;
  args.type = FileType::kSettings;
  args.save = true;
  args.title = "Save a settings file";
  args.suggestedName = SuggestedSaveName(s);
  args.folderSlot = kSettingsFolderSlot;
  if (const auto path = RunFileDialog(args)) {
    if (SaveSettingsAs(*path, s, gState->thumbnail) != kSettingsOk) {
      TellNotSaved(*path, WhyNotWritten(*path));
    }
  }
  RepaintSettingsName(dialog);
}

bool OpenSettingsCommand(ui::Dialog& dialog) {
  FileDialogArgs args;
  args.type = FileType::kSettings;
  args.title = "Open a settings file";
  args.folderSlot = kSettingsFolderSlot;
  const auto path = RunFileDialog(args);
  if (!path) return false;
  OpenSettingsAs(*path, *gSettings, gState->thumbnail);
  RepaintSettingsName(dialog);
  return true;
}

void ExportPsdCommand(ui::Dialog&) {
  FileDialogArgs args;
  args.type = FileType::kPsd;
  args.save = true;
  args.title = "Save a PSD file";
  args.suggestedName = kPsdSuggestedName;
  args.folderSlot = kFolderExport;
  const auto path = RunFileDialog(args);
  if (!path) return;
  RememberFolder(kFolderExport, *path);
  PsdExportResult result = PsdExportResult::kWritten;
  RunInProgressBox([&](const ProgressSink& progress) { result = ExportPsd(*path, progress); });
  // A render the host stopped (its error, the user's cancel) is the host's to report.
  switch (result) {
    case PsdExportResult::kWritten:
    case PsdExportResult::kNoRun:
    case PsdExportResult::kRenderFailed: return;
    case PsdExportResult::kCannotCreate:
    case PsdExportResult::kWriteFailed: return TellNotSaved(*path, WhyNotWritten(*path));
    case PsdExportResult::kNoMemory:
      return TellNotSaved(*path, "there is not enough memory for a document of this size");
    case PsdExportResult::kTooLarge:
      return TellNotSaved(*path, "the image is larger than a PSD document can hold");
  }
}

// The save dialog of a page, starting in the remembered PSD folder, which follows the choice.
std::optional<std::string> ChoosePagePath(const char* suggestedName) {
  FileDialogArgs args;
  args.type = FileType::kHtml;
  args.save = true;
  args.title = "Save an HTML page";
  args.suggestedName = suggestedName;
  args.folderSlot = kFolderExport;
  auto page = RunFileDialog(args);
  if (page) RememberFolder(kFolderExport, *page);
  return page;
}

namespace {

// The open dialog that picks any settings file of the folder a page or a refresh reads.
std::optional<std::string> ChooseSourceFolderFile() {
  FileDialogArgs args;
  args.type = FileType::kSettings;
  args.title = kSourceFolderTitle;
  args.folderSlot = kSourceFolderSlot;
  return RunFileDialog(args);
}

}  // namespace

PageHooks WaitCursorHooks(ui::Dialog& dialog) {
  PageHooks hooks;
  hooks.busy = [&dialog](bool busy) {
    dialog.SetCursor(busy ? ui::Cursor::Wait : ui::Cursor::Arrow);
  };
  return hooks;
}

void PresetsPageCommand(ui::Dialog& dialog) {
  if (gPageRunning) return;
  const BusyFlag busy(gPageRunning);
  const auto chosen = ChooseSourceFolderFile();
  if (!chosen) return;
  RememberFolder(kSourceFolderSlot, *chosen);
  const auto page = ChoosePagePath(kPresetsPageName);
  if (!page) return;
  const std::string folder = FolderPart(*chosen);
  MakePresetsPage(folder == "*" ? "" : folder, *page, gState->thumbnail, WaitCursorHooks(dialog));
}

void MemoryDotsPageCommand(ui::Dialog& dialog) {
  if (gPageRunning) return;
  const BusyFlag busy(gPageRunning);
  const auto page = ChoosePagePath(kMemoryDotsPageName);
  if (!page) return;
  MakeMemoryDotsPage(*page, WaitCursorHooks(dialog));
}

void FolderRefreshCommand(ui::Dialog& dialog, const std::function<void()>& showSettings) {
  if (gRefreshRunning) return;
  const BusyFlag busy(gRefreshRunning);
  const auto chosen = ChooseSourceFolderFile();
  if (!chosen) return;
  dialog.Invalidate();
  dialog.PaintNow();
  dialog.SetCursor(ui::Cursor::Wait);
  RefreshFolder(*chosen, *gSettings, gState->thumbnail, [&](const Settings&) {
    if (showSettings) showSettings();
    RenderPreview(dialog);
    dialog.SetCursor(ui::Cursor::Wait);
    return gState->preview;
  });
  dialog.SetCursor(ui::Cursor::Arrow);
}

bool FolderRefreshRunning() { return gRefreshRunning; }

void UndoCommand(ui::Dialog& dialog) {
  if (gState->workspace == nullptr) return;
  Undo(*gSettings, gState->workspace->undo, gState->thumbnail);
  RepaintSettingsName(dialog);
}

}  // namespace vx
