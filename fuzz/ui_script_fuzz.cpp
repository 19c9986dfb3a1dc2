// libFuzzer target: the headless dialog script parser, fed arbitrary text.
//
// Besides the sanitizers' checks it asserts what the player relies on: every action names a
// line of the script, in order, and waits stay within their bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vx::ui::Script script = vx::ui::ParseScript(text, "fuzz");
  int previous = 0;
  for (const vx::ui::Action& action : script.actions) {
    if (action.line <= previous || action.line > script.lines) std::abort();
    previous = action.line;
    if (action.word == vx::ui::Word::Wait && (action.value < 0 || action.value > vx::ui::kMaxWait)) std::abort();
  }
  if (!script.error.empty() && script.error.rfind("fuzz:", 0) != 0) std::abort();
  return 0;
}
