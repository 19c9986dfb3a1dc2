#include "util/path.h"

#include "platform/file.h"
#include "platform/os.h"

namespace vx {

namespace {

bool IsSeparator(char c) { return os::IsPathSeparator(c); }

// Position of the last separator, or npos.
size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// Position of the dot that starts the extension of the last component, or npos. A dot in a
// folder name is not an extension.
size_t ExtensionDot(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const size_t separator = LastSeparator(path);
  if (separator != std::string_view::npos && separator > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string FileNamePart(std::string_view path) {
  const size_t separator = LastSeparator(path);
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string FolderPart(std::string_view path) {
  const size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return "*";
  return std::string(path.substr(0, separator + 1));
}

std::string StripExtension(std::string_view path) {
  return std::string(path.substr(0, ExtensionDot(path)));
}

std::string Extension(std::string_view path) {
  if (path.size() < 2) return {};
  const size_t dot = ExtensionDot(path);
  if (dot == std::string_view::npos) return {};
  return std::string(path.substr(dot));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string result(folder);
  if (!folder.empty() && !IsSeparator(folder.back())) result += '/';
  result += name;
  if (result.size() + 1 > static_cast<size_t>(kMaxPath)) return {};
  return result;
}

std::string TempFilePath(std::string_view name) {
  const std::string folder = os::StateFolder();
  if (folder.empty()) return {};
  return folder + std::string(name);
}

void CreateFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += name;
  path += '/';
  os::CreateFolder(path.c_str());
}

}  // namespace vx
