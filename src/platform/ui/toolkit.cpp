// The facade's free functions: they hand every call to the backend in use.
#include <cstdlib>

#include "platform/ui/backends.h"

namespace vx::ui {

namespace {

struct State {
  std::unique_ptr<Backend> headless;
  Backend* current = nullptr;  // null: no dialogs can be shown
};

State& TheState() {
  static State state;
  return state;
}

Boolean HeadlessColour(HostWindow* window, uint8_t rgb[3]) {
  auto* backend = static_cast<Backend*>(window->session);
  if (backend == nullptr || backend != TheState().current) return 0;
  Colour colour{rgb[0], rgb[1], rgb[2], 255};
  std::array<Colour, 16> unused{};
  if (!backend->ChooseColour(colour, unused, {})) return 0;
  rgb[0] = colour.r;
  rgb[1] = colour.g;
  rgb[2] = colour.b;
  return 1;
}

}  // namespace

int RunDialog(const DialogSpec& spec, DialogHandler& handler) {
  Backend* b = TheState().current;
  return b != nullptr ? b->RunDialog(spec, handler) : -1;
}

Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler) {
  Backend* b = TheState().current;
  return b != nullptr ? b->OpenModeless(spec, handler) : nullptr;
}

void CloseModeless(Dialog* dialog) {
  if (Backend* b = TheState().current; b != nullptr && dialog != nullptr) b->CloseModeless(dialog);
}

bool ChooseColour(Colour& colour, std::array<Colour, 16>& customColours, std::string_view prompt) {
  Backend* b = TheState().current;
  return b != nullptr && b->ChooseColour(colour, customColours, prompt);
}

std::optional<std::string> ChooseFile(const FileRequest& request) {
  Backend* b = TheState().current;
  return b != nullptr ? b->ChooseFile(request) : std::nullopt;
}

bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) {
  Backend* b = TheState().current;
  return b != nullptr && b->ShowMessage(text, caption, kind);
}

bool DesktopAvailable() { return DisplayAvailable(); }

void UseHeadlessScript(std::string scriptText, std::string scriptName) {
  State& s = TheState();
  s.headless = MakeHeadlessBackend(std::move(scriptText), std::move(scriptName), nullptr);
  s.current = s.headless.get();
}

std::string ScriptError() {
  const State& s = TheState();
  return s.headless != nullptr ? s.headless->Error() : std::string();
}

#ifdef _WIN32
bool SetHostWindowHandle(intptr_t window) {
  State& s = TheState();
  s.headless.reset();
  s.current = DesktopBackendOwnedBy(window);
  return s.current != nullptr;
}
#endif

void SetHostWindow(HostWindow* window) {
  State& s = TheState();
  s.headless.reset();
  s.current = nullptr;
  if (window == nullptr) return;
  if (window->kind == hostWindowDesktop) {
    s.current = DesktopBackend();
  } else if (window->kind == hostWindowHeadless) {
    s.headless = MakeHeadlessBackend(window->script != nullptr ? window->script : "",
                                     window->scriptName != nullptr ? window->scriptName : "script", window);
    s.current = s.headless.get();
    window->headlessColour = HeadlessColour;
    window->session = s.current;
  }
}

}  // namespace vx::ui
