#include "state_access.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/parameters.h"
#include "glue/catalogue.h"
#include "params/state_files.h"

namespace vx::app {

std::string StateFolderName() {
  if (const char* dir = std::getenv("VELLASTRIX_STATE_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/vellastrix/";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/vellastrix/";
}

std::string CachedSettingsFile() { return CachedSettingsPath(); }

std::string StateFolderProblem() {
  const std::string file = CachedSettingsPath();
  if (file.empty()) return "cannot be used (a link, not a folder, or another user's)";
  // A folder that takes no file, or a full disk, keeps nothing either: a trial file of the size
  // of a memory dot with its thumbnail shows it, and leaves nothing behind.
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR) return std::string("cannot be written: ") + std::strerror(errno);
    return access(folder.c_str(), W_OK) == 0 ? "" : std::string("cannot be written: ") + std::strerror(errno);
  }
  const std::vector<char> trial(size_t{64} << 10, '\0');
  const ssize_t written = write(fd, trial.data(), trial.size());
  const int error = written < 0 ? errno : ENOSPC;
  close(fd);
  if (written == static_cast<ssize_t>(trial.size())) return {};
  return std::string("cannot be written: ") + std::strerror(error);
}

std::string CachedSettingsValues(const Terminology& terms, std::vector<std::pair<std::string, std::string>>& values) {
  values.clear();
  const std::string path = CachedSettingsPath();
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  Settings settings{};
  SetFactoryDefaults(settings);
  StateThumbnail thumbnail;
  LoadCachedSettings(settings, thumbnail);
  for (const Parameter& p : Parameters()) {
    const char* name = p.name;
    for (int32_t i = 0; i < terms.parameterCount; ++i) {
      if (terms.parameters[i].key == p.key) name = terms.parameters[i].name;
    }
    const int32_t v = ParameterValue(settings, p);
    std::string text = std::to_string(v);
    if (p.kind == ParameterKind::kChannel) text = std::to_string((v & 0xFFFF) >> 8);
    if (p.kind == ParameterKind::kGlue && !GlueName(v).empty()) text = std::string(GlueName(v));
    values.emplace_back(name, text);
  }
  return {};
}

}  // namespace vx::app
