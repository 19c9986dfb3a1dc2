#include "module/run_state.h"

#include "platform/os.h"

namespace vx {

void ClearDialogState() {}

bool RunMainDialog(void*) {
  os::ShowMessageBox("Vellastrix", "The dialog is not available in this build.");
  return false;
}

}  // namespace vx
