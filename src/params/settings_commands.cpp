/*
 * Turns a file chosen in a dialog into changes to the shared settings record and thumbnail,
 * leaving the byte work to the settings file routines. Save and open first record the folder and
 * name, then write or read. The folder refresh borrows the caller's settings and thumbnail as its
 * workspace for each file in turn, so it sets them aside before the loop and restores them after
 * it.
 */
#include "core/parameters.h"
#include "params/settings_commands.h"

#include "params/settings_file.h"
#include "params/state_files.h"
#include "platform/file.h"
#include "util/path.h"
#include "util/text.h"

namespace vx {

namespace {

// Stays true while RefreshFolder runs, so a nested call, for example from the render callback,
// returns -1 before it touches the settings.
bool gRefreshRunning = false;

// The chosen path less its file name, separator kept; empty for a bare file name.
std::string FolderOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  return folder == "*" ? std::string() : folder;
}

bool NameHas(const std::string& name, const char* part) {
  return FindText(part, name, true) >= 0;
}

}  // namespace

void PrepareNameForSave(Settings& settings) {
  if (settings.settingsName[0] == '\0') SetName(settings.settingsName, kDefaultSettingsName);
  std::string name = StripExtension(settings.settingsName) + kSettingsExtension;
  SetName(settings.settingsName, name.c_str());
}

std::string SuggestedSaveName(const Settings& settings) {
  return StripExtension(settings.settingsName);
}

void RememberChosenFile(Settings& settings, const std::string& path, int folderSlot) {
  // A slot outside 0 to 2 leaves the folders alone, but the name is still updated.
  if (folderSlot >= 0 && folderSlot < 3) {
    SetName(settings.folders[folderSlot], FolderOf(path).c_str());
  }
  SetName(settings.settingsName, FileNamePart(path).c_str());
}

int SaveSettingsAs(const std::string& path, Settings& settings, const StateThumbnail& thumbnail) {
  RememberChosenFile(settings, path);
  return WriteSettingsFile(path, settings, &thumbnail);
}

int OpenSettingsAs(const std::string& path, Settings& settings, StateThumbnail& thumbnail) {
  RememberChosenFile(settings, path);
  // Slots that an older file version lacks keep their current values, so without this reset they
  // would carry over from the previous settings.
  SetFactoryDefaults(settings);
  return ReadSettingsFile(path, settings, ReadMode::kFull, thumbnail);
}

bool LoadThumbnailForDisplay(const std::string& path, StateThumbnail& thumbnail) {
  FillBlankRamp(thumbnail);
  if (!NameHas(path, kSettingsExtension)) return false;
  Settings unused;
  // The result is ignored: if the file cannot be opened, the blank ramp stays and the function
  // still returns true.
  ReadSettingsFile(path, unused, ReadMode::kThumbnailOnly, thumbnail);
  return true;
}

std::vector<std::string> ListRefreshFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const os::FolderEntry& entry : os::ListFolder(folder.c_str())) {
    if (entry.isFolder) continue;
    if (!NameHas(entry.name, "q9q") && !NameHas(entry.name, "q5q")) continue;
    // WriteSettingsFile refuses read-only files, so rendering them would be wasted.
    if (os::IsReadOnly(JoinPath(folder, entry.name).c_str())) continue;
    names.push_back(entry.name);
  }
  return names;
}

std::string RefreshedName(const std::string& name) {
  return StripExtension(name) + kRefreshedExtension;
}

int RefreshFolder(const std::string& chosenFile, Settings& settings, StateThumbnail& thumbnail,
                  const RenderPreviewFn& renderPreview) {
  if (gRefreshRunning) return -1;
  gRefreshRunning = true;
  const std::string folder = FolderOf(chosenFile);
  // Set before the in-memory copy is taken, so the restore at the end keeps the new folder.
  SetName(settings.folders[kSourceFolderSlot], folder.c_str());
  SaveScratchDot(settings, thumbnail);
  // Kept in memory as well, so that the settings and their name come back even when the
  // scratch dot cannot be written or read.
  const Settings before = settings;

  int rewritten = 0;
  // The list is complete before the first rename, so renamed files are not visited twice.
  for (const std::string& name : ListRefreshFiles(folder)) {
    const std::string path = JoinPath(folder, name);
    if (path.empty()) continue;
    FillBlankRamp(thumbnail);
    SetFactoryDefaults(settings);
    ReadSettingsFile(path, settings, ReadMode::kFull, thumbnail);
    // The file layout stores no name, so it comes from the folder entry.
    SetName(settings.settingsName, name.c_str());
    const PreviewPixels preview = renderPreview ? renderPreview(settings) : PreviewPixels{};
    CaptureFromPreview(thumbnail, preview);
    if (WriteSettingsFile(path, settings, &thumbnail) == kSettingsOk) ++rewritten;
    if (NameHas(name, "q9q")) {
      // A file that already has the new name is not replaced.
      const std::string renamed = JoinPath(folder, RefreshedName(name));
      if (!renamed.empty() && !os::FileExists(renamed.c_str())) {
        os::RenameFile(path.c_str(), renamed.c_str());
      }
    }
  }

  CopySnapshot(before, settings);
  settings.extraValue[18] = before.extraValue[18];
  // The in-memory copy holds no thumbnail; that comes back only from the scratch dot.
  LoadScratchDot(settings, thumbnail);
  gRefreshRunning = false;
  return rewritten;
}

}  // namespace vx
