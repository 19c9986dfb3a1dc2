#pragma once

// Opens a catalogue page in headless Chromium and reports, for every picture of the page, whether
// it loaded: "ok" or "broken:SRC", separated by spaces. Skips the test when Chromium is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vx::test {

inline bool HaveChromium() { return std::filesystem::exists("/usr/bin/chromium"); }

// The load state of every <img> of the page, in page order.
inline std::string PictureLoadStates(const std::filesystem::path& page) {
  const std::filesystem::path harness = page.parent_path() / "harness.html";
  std::ofstream(harness) << R"(<!DOCTYPE html><html><body><iframe id="f" src=")"
                         << page.filename().string() << R"("></iframe><script>
document.getElementById('f').addEventListener('load', function () {
  var images = this.contentDocument.images, states = [];
  for (var i = 0; i < images.length; i++) {
    var im = images[i];
    states.push(im.complete && im.naturalWidth > 0 ? 'ok' : 'broken:' + im.getAttribute('src'));
  }
  document.body.setAttribute('data-images', '[' + states.join(' ') + ']');
});
</script></body></html>)";
  const std::string command =
      "/usr/bin/chromium --headless --no-sandbox --disable-gpu --allow-file-access-from-files "
      "--virtual-time-budget=10000 --dump-dom 'file://" +
      std::filesystem::absolute(harness).string() + "' 2>/dev/null";
  std::string dom;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, n);
    pclose(pipe);
  }
  const size_t at = dom.find("data-images=\"[");
  if (at == std::string::npos) return "no result from chromium";
  const size_t start = at + 14;
  return dom.substr(start, dom.find("]\"", start) - start);
}

}  // namespace vx::test
