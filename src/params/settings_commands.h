#pragma once

// What the dialog's Save, Open and folder refresh commands do once the user has chosen a
// file: the settings name rules, the remembered folders, reading and writing the chosen
// file, and the refresh of every matching settings file of a folder. The file dialogs
// themselves, the cursor and the repainting belong to the dialog.

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "params/thumbnail.h"

namespace vx {

constexpr char kDefaultSettingsName[] = "Vellastrix settings";
constexpr char kSettingsExtension[] = ".q9r";
constexpr char kRefreshedExtension[] = ".q5q";
// The remembered folder of the settings dialogs, and the source folder of the folder refresh
// (shared with the catalogue's source folder).
constexpr int kSettingsFolderSlot = kFolderSettings;
constexpr int kSourceFolderSlot = kFolderCatalogue;

// Save, before the save dialog: an empty settings name becomes "Vellastrix settings", then
// its extension (from its last ".") is replaced by ".q9r", or ".q9r" is appended.
void PrepareNameForSave(Settings& settings);
// The file name the save dialog suggests: the settings name without its extension.
std::string SuggestedSaveName(const Settings& settings);

// After the user confirmed a settings file dialog: the remembered folder of `folderSlot`
// becomes the chosen file's folder and the settings name its file name.
void RememberChosenFile(Settings& settings, const std::string& path,
                        int folderSlot = kSettingsFolderSlot);

// Save, confirmed: remembers the file and writes the settings with the state thumbnail
// (captured from the preview before the dialog opened). The write result.
int SaveSettingsAs(const std::string& path, Settings& settings, const StateThumbnail& thumbnail);
// Open, confirmed: remembers the file, resets the parameters to their factory values and reads
// the file in full mode; a file that cannot be opened leaves the factory values.
int OpenSettingsAs(const std::string& path, Settings& settings, StateThumbnail& thumbnail);

// The open dialog's preview box: fills the blank ramp; for a path containing ".q9r" (any
// case) reads its thumbnail in thumbnail-only mode. False when the path is not a settings file.
// The dialog paints the state thumbnail after the call when its recorded size is nonzero.
bool LoadThumbnailForDisplay(const std::string& path, StateThumbnail& thumbnail);

// Folder refresh. The files of a folder that it rewrites: not folders, not read-only, and with
// "q9q" or "q5q" (any case) in the name; names only, in the folder's order.
std::vector<std::string> ListRefreshFiles(const std::string& folder);
// The name a refreshed "q9q" file takes: its name up to the last "." followed by ".q5q".
std::string RefreshedName(const std::string& name);

// Renders the preview for the settings (the dialog refreshes its controls first) and hands
// back the preview buffer to capture the thumbnail from.
using RenderPreviewFn = std::function<PreviewPixels(const Settings& settings)>;

// Runs the refresh for the folder of `chosenFile`: the source folder is remembered, the
// current settings are set aside in the scratch dot with the state thumbnail, then each
// matching file is read (over factory values), rendered, captured and written back in the
// current version with a fresh thumbnail; "q9q" files are then renamed to ".q5q" unless a
// file of that name exists. Finally the scratch dot is read back. The number of files
// rewritten, or -1 when a refresh is already running.
int RefreshFolder(const std::string& chosenFile, Settings& settings, StateThumbnail& thumbnail,
                  const RenderPreviewFn& renderPreview);

}  // namespace vx
