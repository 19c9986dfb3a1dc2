/*
 * Keeps settings, memory dots and undo checkpoints in fixed-name files and keeps the matching
 * in-memory records in step with them. Each dot has two records: the filled flag, which is what
 * the directory file saves, and the display state, which drives painting and hovering;
 * OpenDotsPanel derives the second from the first. Storing, restoring and hovering go through the
 * dot's own file and return a DotUpdate that tells the caller what to repaint. The state thumbnail
 * is shared working space: showing any dot's picture overwrites it. Undo alternates between two
 * slots, each a snapshot in memory with an optional file.
 */
#include "core/parameters.h"
#include "params/state_files.h"

#include <cstdio>
#include <vector>

#include "params/settings_file.h"
#include "util/path.h"

namespace vx {

namespace {

// These names are the only link to files saved by earlier runs, so changing one leaves the old
// files unread.
constexpr char kCachedSettingsName[] = "Vellastrix cached settings D";
constexpr char kDotDirectoryName[] = "Vellastrix directory 2";
constexpr char kDotFilePattern[] = "%s A memory dot %d%s";
constexpr char kUndoFilePattern[] = "Vellastrix undo %d";

// Rejects the scratch dot as well, which therefore is reached only through SaveScratchDot and
// LoadScratchDot.
bool IsVisibleDot(int dot) { return dot >= 0 && dot < kDotCount; }
// The slot that is not current (a slot index other than 0 or 1 counts as 1).
int OtherSlot(const UndoSlots& undo) { return undo.slotIndex == 0 ? 1 : 0; }

// Dot 3 gives 8. The index must stay below 32, the width of the repaint mask.
uint32_t Bit(int dot) { return uint32_t{1} << dot; }

// Every current dot becomes merely filled; returns the dots whose look changed.
uint32_t DemoteCurrentDots(DotTable& dots) {
  uint32_t changed = 0;
  for (int i = 0; i < kDotCount; ++i) {
    if (dots.display[i] == kDotCurrent) {
      dots.display[i] = kDotFilled;
      changed |= Bit(i);
    }
  }
  return changed;
}

}  // namespace

std::string CachedSettingsPath() { return TempFilePath(kCachedSettingsName); }
std::string DotDirectoryPath() { return TempFilePath(kDotDirectoryName); }

std::string DotFilePath(int dot) {
  char name[64];
  std::snprintf(name, sizeof name, kDotFilePattern, "Vellastrix", dot, ".q9r");
  return TempFilePath(name);
}

std::string UndoFilePath(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, kUndoFilePattern, slot);
  return TempFilePath(name);
}

void LoadCachedSettings(Settings& settings, StateThumbnail& thumbnail) {
  ReadSettingsFile(CachedSettingsPath(), settings, ReadMode::kFull, thumbnail);
}

void SaveCachedSettings(const Settings& settings) {
  WriteSettingsFile(CachedSettingsPath(), settings, nullptr);
}

void ClearDotTable(DotTable& dots) { dots = DotTable{}; }

// Fills only the flags; the display states keep their old values until OpenDotsPanel runs.
void LoadDotDirectory(DotTable& dots) {
  std::vector<uint8_t> bytes;
  ReadFileHead(DotDirectoryPath(), kDotDirectoryBytes, &bytes);
  ParseDotDirectory(bytes.data(), bytes.size(), dots.filled);
}

void SaveDotDirectory(const DotTable& dots) {
  ReplaceFileContents(DotDirectoryPath(), EncodeDotDirectory(dots.filled));
}

void OpenDotsPanel(DotTable& dots) {
  for (int i = 0; i < kDotCount; ++i) dots.display[i] = dots.filled[i] != 0 ? kDotFilled : kDotEmpty;
  dots.hovered = -1;
}

int KeepSettingsInFreeDot(const Settings& settings, DotTable& dots, StateThumbnail& thumbnail,
                          const PreviewPixels& preview, ImagePyramid& dotPreview,
                          DotUpdate* update) {
  for (int i = 0; i < kDotCount; ++i) {
    if (dots.filled[i] != 0) continue;
    // The flag stays 0, so a later call finds the same dot free and writes over its file. With
    // flags 1, 1, 0 the settings go to dot 2 each time.
    const DotUpdate u = StoreDot(i, false, settings, dots, thumbnail, preview, dotPreview);
    if (update != nullptr) *update = u;
    return i;
  }
  if (update != nullptr) *update = {};
  return -1;
}

DotUpdate StoreDot(int dot, bool markFilled, const Settings& settings, DotTable& dots,
                   StateThumbnail& thumbnail, const PreviewPixels& preview,
                   ImagePyramid& dotPreview) {
  DotUpdate update;
  if (!IsVisibleDot(dot)) return update;
  dots.filled[dot] = markFilled ? 1 : 0;
  CaptureFromPreview(thumbnail, preview);
  WriteSettingsFile(DotFilePath(dot), settings, &thumbnail);
  // Demotion must come before the new dot is marked, or it would be demoted too. With dot 3
  // current, storing dot 5 gives Bit(3) | Bit(5) = 40.
  update.repaintDots = DemoteCurrentDots(dots);
  dots.display[dot] = kDotCurrent;
  update.repaintDots |= Bit(dot);
  // Reads the file just written, so the preview shows what was really saved, and the state
  // thumbnail is refilled from that file.
  update.previewShown = ShowDotThumbnail(dot, thumbnail, dotPreview);
  dots.hovered = dot;
  return update;
}

DotUpdate RestoreDot(int dot, Settings& settings, DotTable& dots, StateThumbnail& thumbnail) {
  DotUpdate update;
  if (!IsVisibleDot(dot)) return update;
  char name[16];
  std::snprintf(name, sizeof name, "dot %d", dot + 1);
  // Set before the read, so that a name the read puts into the settings wins and "dot N" is only
  // the fallback.
  SetName(settings.settingsName, name);
  ReadSettingsFile(DotFilePath(dot), settings, ReadMode::kFull, thumbnail);
  update.repaintDots = DemoteCurrentDots(dots);
  dots.display[dot] = kDotCurrent;
  update.repaintDots |= Bit(dot);
  return update;
}

DotUpdate ClearDot(int dot, DotTable& dots) {
  DotUpdate update;
  if (!IsVisibleDot(dot)) return update;
  dots.display[dot] = kDotEmpty;
  dots.filled[dot] = 0;
  update.repaintDots = Bit(dot);
  update.previewCleared = true;
  dots.hovered = -1;
  return update;
}

// Since HoverDot looks at the display state and not at the flag, a forgotten dot still shows its
// thumbnail while the panel stays open.
DotUpdate ForgetDot(int dot, DotTable& dots) {
  DotUpdate update;
  if (!IsVisibleDot(dot)) return update;
  dots.filled[dot] = 0;
  update.repaintDots = Bit(dot);
  return update;
}

DotUpdate HoverDot(int dot, DotTable& dots, StateThumbnail& thumbnail, ImagePyramid& dotPreview) {
  DotUpdate update;
  if (!IsVisibleDot(dot)) return update;
  if (dots.display[dot] == kDotEmpty) {
    update.previewCleared = true;
    dots.hovered = -1;
  } else if (dot != dots.hovered) {
    update.previewShown = ShowDotThumbnail(dot, thumbnail, dotPreview);
    // Set even when no thumbnail could be shown, so the file is not read again while the pointer
    // stays on this dot.
    dots.hovered = dot;
  }
  return update;
}

bool ShowDotThumbnail(int dot, StateThumbnail& thumbnail, ImagePyramid& dotPreview) {
  if (!IsVisibleDot(dot)) return false;
  // Without the ramp, a file that supplies no thumbnail would leave the previous dot's picture in
  // the shared thumbnail.
  FillBlankRamp(thumbnail);
  Settings unused;
  bool loaded = false;
  ReadSettingsFile(DotFilePath(dot), unused, ReadMode::kThumbnailOnly, thumbnail, &loaded);
  return loaded && CopyToDotPreview(thumbnail, dotPreview);
}

void SaveScratchDot(const Settings& settings, const StateThumbnail& thumbnail) {
  WriteSettingsFile(DotFilePath(kScratchDot), settings, &thumbnail);
}

void LoadScratchDot(Settings& settings, StateThumbnail& thumbnail) {
  ReadSettingsFile(DotFilePath(kScratchDot), settings, ReadMode::kFull, thumbnail);
}

void ResetUndo(UndoSlots& undo) {
  for (UndoSlot& slot : undo.slots) {
    slot.valid = false;
    slot.onDisk = false;
  }
  undo.slotIndex = 0;
}

void Checkpoint(const Settings& settings, UndoSlots& undo, bool diskCopy) {
  // After ResetUndo the first checkpoint goes to slot 1 and the second to slot 0, so Undo needs
  // two checkpoints before it finds a valid slot.
  undo.slotIndex = OtherSlot(undo);
  UndoSlot& slot = undo.slots[undo.slotIndex];
  CopySnapshot(settings, slot.snapshot);
  if (diskCopy) WriteSettingsFile(UndoFilePath(undo.slotIndex), settings, nullptr);
  // Recorded for every checkpoint, so that a leftover undo file from an earlier one is not read
  // for a slot saved in memory only.
  slot.onDisk = diskCopy;
  slot.valid = true;
}

bool Undo(Settings& settings, UndoSlots& undo, StateThumbnail& thumbnail) {
  const int other = OtherSlot(undo);
  const UndoSlot& slot = undo.slots[other];
  if (!slot.valid) return false;
  CopySnapshot(slot.snapshot, settings);
  // The snapshot is copied first and the file read over it, so a missing file still leaves the
  // snapshot's values.
  if (slot.onDisk) ReadSettingsFile(UndoFilePath(other), settings, ReadMode::kFull, thumbnail);
  undo.slotIndex = other;
  return true;
}

}  // namespace vx
