#pragma once

// The filter's state folder as the host program reads it: the cached settings that a plain
// run repeats, for `vellastrix settings`, and whether the folder can be used at all.

#include <string>
#include <utility>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::app {

// The folder the filter keeps its state in, as the environment names it (it may not exist).
std::string StateFolderName();

// The cached settings file; empty when the state folder cannot be used.
std::string CachedSettingsFile();

// Why the state folder keeps nothing ("cannot be written: No space left on device"), or "".
std::string StateFolderProblem();

// The cached settings as (parameter name, value) pairs in the terminology's order, values as
// --set takes them (colour channels 0 to 255, the glue by name); none when there is no file.
std::string CachedSettingsValues(const Terminology& terms, std::vector<std::pair<std::string, std::string>>& values);

}  // namespace vx::app
