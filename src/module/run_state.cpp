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
bool UseHostWindow(const void* platformData) {
#ifdef _WIN32
  // An editor on Windows hands its window's handle: the dialogs show on the desktop, owned by it.
  const auto* platform = static_cast<const PlatformData*>(platformData);
  return ui::SetHostWindowHandle(platform != nullptr ? platform->hwnd : 0) && platform != nullptr;
#endif
  HostWindow* window = HostWindowOf(platformData);
  ui::SetHostWindow(window);
  return window != nullptr && window->kind != hostWindowNone;
}

}  // namespace

void ClearDialogState() {}

bool RunMainDialog(const void* platformData) {
  UseHostWindow(platformData);
  return ShowMainDialog(*gRecord, *gSettings, *gState);
}

void ShowAbout(const void* platformData) {
  if (UseHostWindow(platformData)) {
    RunAboutBox();
  } else {
    os::ShowMessageBox("About Vellastrix", "Vellastrix: makes stars and nebulae.");
  }
}

void ShowRefusal(const void* platformData, const char* text) {
  if (UseHostWindow(platformData)) {
    ShowRefusalBox(text);
  } else {
    os::ShowMessageBox("Vellastrix", text);
  }
}

}  // namespace vx
