#pragma once

// The scripting terminology the filter publishes: its suite and event, the 26 parameters
// with their keys, names and types, and the enumeration of glue modes.

#include "platform/filter_interface.h"

namespace vx {

// Built once, on first use; lives for the whole process.
const Terminology& ScriptingTerminology();

}  // namespace vx
