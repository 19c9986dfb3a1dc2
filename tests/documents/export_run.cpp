#include "tests/documents/export_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver/plugin_state.h"
#include "tests/test_system.h"

namespace vx::testing {

TestImage FinalRender(const TestImage& source, bool editableTransparency, int32_t glueMode,
                      const VRect* filterRect) {
  const std::string folder = MakeTempFolder("vx-final");
  EXPECT_FALSE(folder.empty());
  const char* kept = std::getenv("VELLASTRIX_STATE_DIR");
  const std::string previous = kept != nullptr ? kept : "";
  SetEnv("VELLASTRIX_STATE_DIR", folder);
  TestHost host;
  host.SetImage(source, editableTransparency);
  if (filterRect != nullptr) {
    host.SetFilterRect(filterRect->top, filterRect->left, filterRect->bottom, filterRect->right);
  }
  EXPECT_EQ(host.Call(filterSelectorPrepare), noErr);
  auto* settings =
      static_cast<Settings*>(host.record.handleProcs->lockProc(host.record.parameters, 1));
  settings->glueMode = glueMode;
  host.record.handleProcs->unlockProc(host.record.parameters);
  for (int16_t selector : {filterSelectorStart, filterSelectorContinue, filterSelectorFinish}) {
    EXPECT_EQ(host.Call(selector), noErr);
  }
  std::filesystem::remove_all(folder);
  if (kept != nullptr) SetEnv("VELLASTRIX_STATE_DIR", previous);
  return host.image;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vx::testing
