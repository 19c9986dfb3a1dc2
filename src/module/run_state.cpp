#include "module/run_state.h"

#include "driver/plugin_state.h"
#include "platform/filter_interface.h"
#include "platform/ui/ui.h"
#include "ui/main_dialog.h"

namespace vx {

void ClearDialogState() {}

bool RunMainDialog(void* parentWindow) {
  // The host's window says where the dialog shows: the desktop, a headless script, or nowhere.
  ui::SetHostWindow(static_cast<HostWindow*>(parentWindow));
  return ShowMainDialog(*gRecord, *gSettings, *gState);
}

}  // namespace vx
