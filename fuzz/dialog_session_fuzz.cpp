// libFuzzer target: the dialog script's execution, not only its parsing. Each input is a short
// session: the script played by the headless backend against the filter's real main dialog, in
// a filter run over a small image, with every box, file dialog and render it reaches.
//
// Besides the sanitizers' checks it asserts what the host relies on: a script mistake is
// reported as "NAME:LINE: reason". Sessions only write files into a scratch folder of their
// own (the current folder): scripts whose paths name another folder are passed over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/filter_interface.h"
#include "platform/ui/script.h"
#include "tests/module/test_host.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxActions = 48;  // a short session

fs::path gScratch;

// Whether every file the script names stays in the current folder.
bool Confined(const vx::ui::Script& script) {
  for (const vx::ui::Action& a : script.actions) {
    const bool names = a.word == vx::ui::Word::Screenshot || (a.word == vx::ui::Word::AnswerFile && !a.cancel);
    if (names && (a.text.empty() || a.text.find('/') != std::string::npos || a.text[0] == '.')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vx-dialog-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  gScratch = folder;
  fs::create_directory(gScratch / "state");
  fs::permissions(gScratch / "state", fs::perms::owner_all);
  setenv("VELLASTRIX_STATE_DIR", (gScratch / "state").c_str(), 1);
  setenv("VELLASTRIX_NO_BROWSER", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // the host refuses such a script
  const vx::ui::Script script = vx::ui::ParseScript(text, "fuzz");
  if (!script.error.empty() || script.actions.size() > kMaxActions || !Confined(script)) return 0;

  {
    vx::testing::TestHost host;
    host.SetImage(vx::testing::TestImage::Filled(48, 32, 3, 8, 100));
    host.descriptors.playInfo = plugInDialogDisplay;
    char error[512] = "";
    HostWindow window{};
    window.kind = hostWindowHeadless;
    window.script = text.c_str();
    window.scriptName = "fuzz";
    window.error = error;
    window.errorCapacity = sizeof error;
    PlatformData platform{reinterpret_cast<intptr_t>(&window)};
    host.record.platformData = &platform;
    host.Run();
    if (error[0] != '\0' && std::strncmp(error, "fuzz:", 5) != 0) std::abort();
  }
  // What the session wrote goes; the state folder stays, as between a user's runs.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(gScratch, ec)) {
    if (entry.path().filename() != "state") fs::remove_all(entry.path(), ec);
  }
  return 0;
}
