#pragma once

// Loading the filter module: a shared library that exports PluginMain and PluginResources.

#include <string>
#include <vector>

#include "filter_host.h"

namespace vx::app {

struct LoadedModule {
  void* library = nullptr;
  FilterModule entry;
  std::string path;
  // The batch entry points (PSD export and pages without the dialog); null when the module
  // offers none.
  PluginBatchProc batch = nullptr;
  PluginBatchResultProc batchResult = nullptr;
};

// Opens the library and finds its entry points; the reason on failure.
std::string LoadModule(const std::string& path, LoadedModule& module);

// Where to look for the module when none is named: beside the executable, then in the build
// tree the executable was built in.
std::vector<std::string> DefaultModulePaths();

// Loads the module at `named`, or else the first of DefaultModulePaths that loads; "" or the
// reason it cannot be had.
std::string FindModule(const std::string& named, LoadedModule& module);

}  // namespace vx::app
