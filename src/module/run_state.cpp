#include "module/run_state.h"

#include "driver/plugin_state.h"
#include "platform/filter_interface.h"
#include "platform/os.h"
#include "platform/ui/ui.h"
#include "ui/aux_dialogs.h"
#include "ui/main_dialog.h"

namespace vx {

namespace {

// Points the toolkit at the host's window; false when there is none to show a box in.
bool UseHostWindow(void* hostWindow) {
  auto* window = static_cast<HostWindow*>(hostWindow);
  ui::SetHostWindow(window);
  return window != nullptr && window->kind != hostWindowNone;
}

}  // namespace

void ClearDialogState() {}

bool RunMainDialog(void* hostWindow) {
  UseHostWindow(hostWindow);
  return ShowMainDialog(*gRecord, *gSettings, *gState);
}

void ShowAbout(void* hostWindow) {
  if (UseHostWindow(hostWindow)) {
    RunAboutBox();
  } else {
    os::ShowMessageBox("About Vellastrix", "Vellastrix: makes stars and nebulae.");
  }
}

void ShowRefusal(void* hostWindow, const char* text) {
  if (UseHostWindow(hostWindow)) {
    ShowRefusalBox(text);
  } else {
    os::ShowMessageBox("Vellastrix", text);
  }
}

}  // namespace vx
