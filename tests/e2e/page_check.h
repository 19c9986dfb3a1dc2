#pragma once

// What the end-to-end tests read documents with: headless Chromium opens a catalogue page and
// reports, for every picture of the page, whether it loaded ("ok" or "broken:SRC", separated by
// spaces); psd-tools reads PSD documents (tests/documents/read_psd.py).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image.h"

namespace vx::test {

inline bool HaveChromium() { return std::filesystem::exists("/usr/bin/chromium"); }
inline bool HavePsdTools() {
  return std::system("/usr/bin/python3 -c 'import psd_tools, numpy' >/dev/null 2>&1") == 0;
}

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

// What psd-tools reads from a document: one line of JSON (size, depth, layers), with the first
// layer's samples (red, green, blue, alpha) written to `layerSamples`; empty when it fails.
inline std::string ReadPsd(const std::string& document, const std::string& layerSamples) {
  const std::string command = "/usr/bin/python3 " VX_READ_PSD_SCRIPT " '" + document + "' '" +
                              layerSamples + "'";
  std::string info;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) info.append(buffer, n);
    if (pclose(pipe) != 0) info.clear();
  }
  return info;
}

// The colour samples of an 8-bit image that differ from a PSD layer's samples read by ReadPsd;
// -1 when the sizes differ.
inline int64_t LayerDifferences(const app::Image& image, const std::string& layer) {
  if (layer.size() != static_cast<size_t>(image.width) * image.height * 4) return -1;
  int64_t differing = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.Pixel(x, y);
      const char* q = layer.data() + (static_cast<size_t>(y) * image.width + x) * 4;
      for (int c = 0; c < 3; ++c) differing += p[c] != static_cast<uint8_t>(q[c]);
      // The layer's transparency is the image's, opaque for an image without alpha.
      differing += (image.channels == 4 ? p[3] : 255) != static_cast<uint8_t>(q[3]);
    }
  }
  return differing;
}

}  // namespace vx::test
