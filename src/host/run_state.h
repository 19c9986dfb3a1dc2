#pragma once

// What a run keeps around the render: the cached settings, the memory dots, the undo
// checkpoints and the dialog. The host's selector handlers call these at fixed moments.

#include "host/settings.h"

namespace vx {

class ImagePyramid;

constexpr int kThumbnailSize = 128;

struct DotTable {
  bool stored[25] = {};
};

struct UndoSlots {
  int32_t slotIndex = 0;
};

void LoadCachedSettings(Settings& s);
void SaveCachedSettings(const Settings& s, const ImagePyramid& thumbnail);
void LoadDotDirectory(DotTable& dots);
void SaveDotDirectory(const DotTable& dots);
void Checkpoint(const Settings& s, UndoSlots& undo, bool diskCopy);
void ClearDialogState();
// Runs the main dialog; true when it ends with OK.
bool RunMainDialog(void* parentWindow);

}  // namespace vx
