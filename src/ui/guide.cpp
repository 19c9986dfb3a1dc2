#include "ui/guide.h"

#include "platform/os.h"
#include "util/file_io.h"
#include "util/path.h"

namespace vx {

bool OpenGuide() {
  const std::string site = VX_WEB_SITE;
  if (!site.empty()) return os::OpenInBrowser(site);
  const std::string path = TempFilePath("guide.html");
  if (path.empty()) return false;
  const std::string_view page = GuidePageText();
  const int written = ReplaceFile(path, [&page](FileHandle file) {
    return WriteBytes(file, page.data(), page.size());
  });
  return written == kFileOk && os::OpenInBrowser(path);
}

std::string VersionText() { return std::string("Version ") + VX_VERSION; }

}  // namespace vx
