// The desktop backend: the dialogs in real windows on an X display, through FLTK.
#include "platform/ui/backends.h"

namespace vx::ui {

Backend* DesktopBackend() { return nullptr; }

bool DisplayAvailable() { return false; }

}  // namespace vx::ui
