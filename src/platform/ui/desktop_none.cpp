// Where no desktop backend is built: no display, so dialogs are shown only headless.
#include "platform/ui/backends.h"

namespace vx::ui {

bool DisplayAvailable() { return false; }

Backend* DesktopBackend() { return nullptr; }

}  // namespace vx::ui
