#pragma once

// The dialog's commands that go through a file dialog or a file of the state folder: Save and
// Open of settings files (the open dialog previews each selected file's thumbnail), Export PSD
// inside the progress box, the presets page and the memory dots page, the folder refresh, and
// undo. What happens to the chosen file is in params/ and documents/; here are the dialogs,
// their filters and remembered folders, the cursors and what the main dialog must repaint.

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/ui.h"

namespace vx {

constexpr int kSettingsNameControl = 76;

// The kinds of file the dialogs choose, each with its filter and default extension.
enum class FileType { kSettings = 1, kPsd = 2, kHtml = 3 };

struct FileDialogArgs {
  FileType type = FileType::kSettings;
  bool save = false;
  std::string title;
  std::string suggestedName;  // save: the name the dialog suggests
  int folderSlot = 0;         // the remembered folder of Settings the dialog starts in
};

// The filter and default extension of a file type.
ui::FileFilter FilterFor(FileType type);
std::string DefaultExtension(FileType type);
// The request a file dialog makes: its filter, default extension, replace prompt (save),
// start folder and, for opening settings files, the thumbnail preview box.
ui::FileRequest BuildFileRequest(const FileDialogArgs& args);

// Shows a file dialog; the chosen path, or nothing when the user cancelled or another file
// dialog is open already. The remembered folder is not changed here.
std::optional<std::string> RunFileDialog(const FileDialogArgs& args);
bool FileDialogOpen();

// The open dialog's preview box: the thumbnail of the selected file painted into `box`.
void PaintSelectedFilePreview(const std::string& path, ui::Bitmap& box);

// Save (26): captures the thumbnail, asks for the file and writes it; the settings name line
// is repainted.
void SaveSettingsCommand(ui::Dialog& dialog);
// Open (35): asks for a settings file and reads it over factory values. True when a file was
// chosen: the caller writes Settings into the controls.
bool OpenSettingsCommand(ui::Dialog& dialog);
// Export PSD (117): asks for the file ("Vellastrix result.psd") and runs the export in the
// progress box.
void ExportPsdCommand(ui::Dialog& dialog);
// Web page (150): asks for the presets folder and the page, writes the page and opens it.
void PresetsPageCommand(ui::Dialog& dialog);
// Right click on the dot preview: asks for the page, writes the memory dots page, opens it.
void MemoryDotsPageCommand(ui::Dialog& dialog);
// Ctrl-click on the dot preview: asks for any file of a folder and rewrites its "q9q" and
// "q5q" settings files with fresh thumbnails. `showSettings` writes Settings into the
// controls before each file's preview is rendered. Refused while one runs.
void FolderRefreshCommand(ui::Dialog& dialog, const std::function<void()>& showSettings);
// While the folder refresh runs, OK and Cancel do nothing.
bool FolderRefreshRunning();
// Undo (74): back to the other checkpoint, when there is one; the caller then writes Settings
// into the controls.
void UndoCommand(ui::Dialog& dialog);

}  // namespace vx
