#pragma once

// The host program's commands: apply, demo, about, help and version. RunApplication is the
// whole program; main() only hands it the arguments.

#include <string>
#include <vector>

namespace vx::app {

enum ExitCode { kExitOk = 0, kExitFilterFailed = 1, kExitBadInput = 2 };

int RunApplication(const std::vector<std::string>& args);

}  // namespace vx::app
