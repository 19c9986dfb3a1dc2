#pragma once

// The host's side of the filter's dialogs: the window it hands to the module (a desktop
// window, or a headless one that plays a script of user actions), displayPixels drawing the
// module's preview into the dialog, and the host's own colour picker.

#include <string>

#include "platform/filter_interface.h"

namespace vx::app {

// The host window of one run, with the storage its pointers refer to.
class DialogWindow {
 public:
  // Headless: plays `script` (named `scriptName` in messages).
  void UseScript(std::string script, std::string scriptName);
  void UseDesktop();
  HostWindow* Window() { return window_.kind == hostWindowNone ? nullptr : &window_; }
  // The script's first error, "FILE:LINE: reason", or "".
  std::string ScriptError() const { return error_; }

 private:
  HostWindow window_{};
  std::string script_;
  std::string scriptName_;
  char error_[1024] = "";
};

// Reads a dialog script; "" or the reason it cannot be read.
std::string ReadScript(const std::string& path, std::string& text);

// Whether the desktop dialog can open: a display that answers.
bool DisplayAvailable();

// displayPixels: draws the part srcRect of the pixel map (8-bit grey or RGB, interleaved or
// planar), its top-left corner at (dstCol, dstRow), into the DisplaySurface that platformContext
// points to, inside the surface's clip; on Windows into the device context (HDC) that
// platformContext is, with GDI, inside the DC's clip region.
OSErr DrawPixelMap(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                   void* platformContext);

// colorServices: the host's colour picker, on the desktop or answered by the dialog script.
// A cancelled picker leaves the components as they were and returns userCanceledErr.
OSErr PickColour(HostWindow* window, ColorServicesInfo* info);

}  // namespace vx::app
