// Runs the toolkit's demo dialog: headless from a script (ui_demo --script FILE), or on the
// desktop (ui_demo). Prints the dialog's result and the events it received. On Windows the
// desktop dialog opens over a host window of its own ("Toolkit host"), as a filter's dialog
// opens over its host's, and the program prints whether that window was enabled again.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_dialog.h"

int main(int argc, char** argv) {
  using namespace vx::ui;
  HostWindow window{};
  char error[512] = "";
  std::string script;
  std::string name;
  if (argc == 3 && std::string(argv[1]) == "--script") {
    std::ifstream in(argv[2]);
    if (!in) {
      std::fprintf(stderr, "ui_demo: %s: cannot read\n", argv[2]);
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    script = text.str();
    name = argv[2];
    window.kind = hostWindowHeadless;
    window.script = script.c_str();
    window.scriptName = name.c_str();
    window.error = error;
    window.errorCapacity = sizeof error;
  } else if (argc == 1) {
    if (!DesktopAvailable()) {
      std::fprintf(stderr, "ui_demo: no display\n");
      return 2;
    }
    window.kind = hostWindowDesktop;
  } else {
    std::fprintf(stderr, "usage: ui_demo [--script FILE]\n");
    return 2;
  }
  SetHostWindow(&window);
#ifdef _WIN32
  HWND host = nullptr;
  if (window.kind == hostWindowDesktop) {
    host = CreateWindowExW(0, L"STATIC", L"Toolkit host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 1240, 760,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The host names its window, as an editor does in the filter record.
    if (!SetHostWindowHandle(reinterpret_cast<intptr_t>(host))) {
      std::fprintf(stderr, "ui_demo: the host's window is not taken\n");
      return 2;
    }
  }
#endif
  demo::DemoHandler handler;
  const int result = RunDialog(demo::MainSpec(), handler);
#ifdef _WIN32
  if (host != nullptr) std::printf("host enabled %d\n", IsWindowEnabled(host) ? 1 : 0);
#endif
  for (const std::string& line : handler.log) std::printf("%s\n", line.c_str());
  std::printf("result %d value %d\n", result, handler.value);
  std::fflush(stdout);
  if (error[0] != '\0') {
    std::fprintf(stderr, "%s\n", error);
    return 2;
  }
  return 0;
}
