#pragma once

// State that outlives the host, kept in fixed-name files in the private state folder
// (os::StateFolder()): the cached last-used settings, the memory dots with their directory,
// and the two undo checkpoints. The in-memory records below are embedded in the host's
// PluginState (dots, thumbnail) and workspace (undo); the dialog decides when each operation
// runs and repaints what the returned DotUpdate names.
//
// Where the filter run calls in:
//   Start, building the per-run state, in this order:
//     1. unless a scripting descriptor is waiting: LoadCachedSettings(settings, thumbnail);
//     2. dots = DotTable{} (or ClearDotTable), then LoadDotDirectory(dots);
//     3. ResetUndo(undo).
//   Start, just before the dialog is shown: Checkpoint(settings, undo, true).
//   Start, after the final render (dialog confirmed or no dialog): SaveCachedSettings(settings).
//   Release of the run's resources (Finish, a cancelled or failed Start):
//     SaveDotDirectory(dots).

#include <cstdint>
#include <string>

#include "core/parameters.h"
#include "image/image_pyramid.h"
#include "params/settings_codec.h"
#include "params/thumbnail.h"

namespace vx {

constexpr int kScratchDot = 25;  // a dot file beyond the visible dots: settings set aside

// Display states of a dot.
enum DotDisplay : int32_t {
  kDotEmpty = 0,
  kDotFilled = 1,
  kDotCurrent = 2,  // filled, and the dot most recently stored or restored
};

// The memory dots of the run.
struct DotTable {
  int32_t filled[kDotCount] = {};   // nonzero: the dot holds saved settings (the directory file)
  int32_t display[kDotCount] = {};  // DotDisplay of each dot
  int32_t hovered = -1;             // the dot whose thumbnail the dot preview shows, or -1
};

// What a dot operation changed on screen.
struct DotUpdate {
  uint32_t repaintDots = 0;   // bit i: repaint dot i
  bool previewShown = false;  // the dot preview image holds a new thumbnail: repaint it
  bool previewCleared = false;  // the dot preview is to be cleared (hidden)
};

// One undo checkpoint: the parameters and the settings name (as CopySnapshot copies them).
struct UndoSlot {
  Settings snapshot;
  bool valid = false;
  bool onDisk = false;  // the slot also has its undo file, which adds extra value 18
};

struct UndoSlots {
  UndoSlot slots[2];
  int32_t slotIndex = 0;  // the current slot: the latest checkpoint
};

// File paths in the state folder; empty when there is no usable state folder.
std::string CachedSettingsPath();   // "Vellastrix cached settings D"
std::string DotDirectoryPath();     // "Vellastrix directory 2"
std::string DotFilePath(int dot);   // "Vellastrix A memory dot N.q9r", N = 0..25
std::string UndoFilePath(int slot);  // "Vellastrix undo 0", "Vellastrix undo 1"

// Cached settings: read in full mode over the current settings (nothing changes when the
// file is missing); written without thumbnail.
void LoadCachedSettings(Settings& settings, StateThumbnail& thumbnail);
void SaveCachedSettings(const Settings& settings);

// The dot directory: loading sets every flag to 0, then reads the flags the file holds.
void ClearDotTable(DotTable& dots);
void LoadDotDirectory(DotTable& dots);
void SaveDotDirectory(const DotTable& dots);

// When the dialog opens: every dot shows as its flag says, and no dot is hovered.
void OpenDotsPanel(DotTable& dots);
// After the dialog's first preview: stores the settings into the first dot whose flag is 0
// (leaving the flag 0, so that the directory does not record it). The dot, or -1 when every
// flag is set.
int KeepSettingsInFreeDot(const Settings& settings, DotTable& dots, StateThumbnail& thumbnail,
                          const PreviewPixels& preview, ImagePyramid& dotPreview,
                          DotUpdate* update);

// Store dot i (0..24): the flag becomes 1 (0 when markFilled is false: a store with Ctrl), the
// thumbnail is captured from the preview, the settings go with it to the dot's file, dot i
// becomes the current dot and its thumbnail shows in the dot preview. Other indices: nothing.
DotUpdate StoreDot(int dot, bool markFilled, const Settings& settings, DotTable& dots,
                   StateThumbnail& thumbnail, const PreviewPixels& preview,
                   ImagePyramid& dotPreview);
// Restore dot i: the settings name becomes "dot i+1", the dot's file is read in full mode
// (nothing changes when it is missing) and dot i becomes the current dot.
DotUpdate RestoreDot(int dot, Settings& settings, DotTable& dots, StateThumbnail& thumbnail);
// Clear dot i: empty in the table and on screen; the dot preview clears. The file stays.
DotUpdate ClearDot(int dot, DotTable& dots);
// Forget dot i: the flag becomes 0, the display state stays until the dialog next opens.
DotUpdate ForgetDot(int dot, DotTable& dots);
// The pointer entered dot i: a filled dot other than the hovered one shows its thumbnail and
// becomes the hovered dot; an empty dot clears the dot preview and no dot is hovered.
DotUpdate HoverDot(int dot, DotTable& dots, StateThumbnail& thumbnail, ImagePyramid& dotPreview);
// Reads dot i's thumbnail (thumbnail-only mode) and copies it into the 88 x 88 dot preview.
// False, the preview unchanged, for an index above 24, a dot without thumbnail or no memory.
bool ShowDotThumbnail(int dot, StateThumbnail& thumbnail, ImagePyramid& dotPreview);

// The scratch dot 25: the current settings with the state thumbnail set aside, and read back
// in full mode.
void SaveScratchDot(const Settings& settings, const StateThumbnail& thumbnail);
void LoadScratchDot(Settings& settings, StateThumbnail& thumbnail);

// Undo: both slots invalid, slot 0 current.
void ResetUndo(UndoSlots& undo);
// A checkpoint: the other slot becomes current and takes the parameters and the settings
// name; with diskCopy the settings also go, without thumbnail, to that slot's undo file.
void Checkpoint(const Settings& settings, UndoSlots& undo, bool diskCopy);
// Goes back to the other slot when it is valid (so a second undo returns to the later state).
// A slot with a disk copy is then read from its undo file in full mode, which also restores
// extra value 18. False when there was nothing to go back to.
bool Undo(Settings& settings, UndoSlots& undo, StateThumbnail& thumbnail);

}  // namespace vx
