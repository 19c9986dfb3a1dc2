#pragma once

// Final renders in the test host for the document tests (exports and offscreen renders are
// made inside a ModuleRun, tests/module/test_host.h).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/module/test_host.h"

namespace vx::testing {

// The test host's image after a final render of the factory settings with the glue mode (a
// fresh host of the same image runs Prepare, Start, Continue and Finish, with no cached
// settings to load).
TestImage FinalRender(const TestImage& source, bool editableTransparency, int32_t glueMode = 1,
                      const VRect* filterRect = nullptr);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace vx::testing
