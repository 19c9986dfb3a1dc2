/*
 * Supplies the run-state hooks with empty bodies, so loads leave the caller's objects untouched,
 * saves keep nothing, and the dialog returns false after a message.
 */
#include "host/run_state.h"

#include "platform/os.h"

namespace vx {

void LoadCachedSettings(Settings&) {}
void SaveCachedSettings(const Settings&, const ImagePyramid&) {}
void LoadDotDirectory(DotTable&) {}
void SaveDotDirectory(const DotTable&) {}
void Checkpoint(const Settings&, UndoSlots&, bool) {}
void ClearDialogState() {}

bool RunMainDialog(void*) {
  os::ShowMessageBox("Vellastrix", "The dialog is not available in this build.");
  return false;
}

}  // namespace vx
