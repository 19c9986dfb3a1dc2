#pragma once

// A run of the filter in the test host, set up as it stands while the dialog is open in Start:
// the module's process-wide pointers reach the host record, the locked Settings and the
// PluginState with a workspace. Exports and offscreen renders can be made inside it.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/module/test_host.h"

namespace vx::testing {

class ExportRun {
 public:
  explicit ExportRun(TestHost& host);  // runs Prepare first
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  int16_t result = 0;

 private:
  TestHost& host_;
};

// The test host's image after a final render of the factory settings with the glue mode (a
// fresh host of the same image runs Prepare, Start, Continue and Finish, with no cached
// settings to load).
TestImage FinalRender(const TestImage& source, bool editableTransparency, int32_t glueMode = 1,
                      const VRect* filterRect = nullptr);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace vx::testing
