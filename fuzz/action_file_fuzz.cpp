// libFuzzer target: the host program's action file reader (--play), fed arbitrary text.
//
// Besides the sanitizers' checks (and any exception escaping, which ends the run) it asserts
// what a recording promises: a text that reads, written again as an action file, reads back
// as the same descriptor.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "params/terminology.h"
#include "scripting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Terminology& terms = vx::ScriptingTerminology();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vx::app::Descriptor read;
  if (!vx::app::ReadActionText(terms, text, read).empty()) {
    if (!read.empty()) std::abort();  // a file that fails adds nothing
    return 0;
  }
  vx::app::Descriptor again;
  if (!vx::app::ReadActionText(terms, vx::app::ActionFileText(terms, read), again).empty()) std::abort();
  if (!(again == read)) std::abort();
  return 0;
}
