// The two backends behind the facade's free functions. The facade picks one (SetHostWindow,
// UseHeadlessScript) and hands every call to it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace vx::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int RunDialog(const DialogSpec& spec, DialogHandler& handler) = 0;
  virtual Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler) = 0;
  virtual void CloseModeless(Dialog* dialog) = 0;
  virtual bool ChooseColour(Colour& colour, std::array<Colour, 16>& customColours, std::string_view prompt) = 0;
  virtual std::optional<std::string> ChooseFile(const FileRequest& request) = 0;
  virtual bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) = 0;
  virtual std::string Error() const { return {}; }
};

// The headless backend: plays `scriptText`; errors also go into window->error when a window is given.
std::unique_ptr<Backend> MakeHeadlessBackend(std::string scriptText, std::string scriptName, HostWindow* window);
// The desktop backend (one per process; null when no display can be opened).
Backend* DesktopBackend();
bool DisplayAvailable();
#ifdef _WIN32
// The desktop backend whose modal dialogs the given window owns (0: the window active on the
// thread when a dialog opens); null when the handle names no window.
Backend* DesktopBackendOwnedBy(intptr_t window);
#endif

// The name of a save dialog's answer: ".q9r" added unless the file name already ends in it
// ("v1.2" becomes "v1.2.q9r"; "a.Q9R" stays).
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace vx::ui
