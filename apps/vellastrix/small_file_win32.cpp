// The Windows form of ReadSmallFile (scripting.h), on the platform layer's files: only a
// regular file is read, never a folder, pipe or device.

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "scripting.h"

namespace vx::app {

std::string ReadSmallFile(const std::string& path, const std::string& kind, std::string& text) {
  text.clear();
  if (os::IsFolder(path.c_str())) return "cannot open: it is a folder";
  const os::FileHandle file = os::OpenFileForReading(path.c_str());
  if (file == os::kNoFile) {
    return os::FileExists(path.c_str()) ? "cannot open: not a regular file (" + kind + "s are read from files)"
                                        : "cannot open: No such file or directory";
  }
  // One byte past the limit shows a file too large, even one that grows while it is read.
  text.resize(kMaxSmallFileBytes + 1);
  const int64_t got = os::ReadFile(file, text.data(), text.size());
  os::CloseFile(file);
  if (got < 0) {
    text.clear();
    return "cannot read the file";
  }
  if (static_cast<uint64_t>(got) > kMaxSmallFileBytes) {
    text.clear();
    return "larger than " + std::to_string(kMaxSmallFileBytes >> 20) + " MiB: not " +
           (kind.find_first_of("aeiou") == 0 ? "an " : "a ") + kind;
  }
  text.resize(static_cast<size_t>(got));
  return {};
}

}  // namespace vx::app
