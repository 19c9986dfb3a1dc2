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

// Where to look for the module when none is named: beside the executable, in its installed
// library folder, then in the build tree the executable was built in.
std::vector<std::string> DefaultModulePaths();

// The same places for another of the program's libraries; `builtAt` is its file in the build
// tree (empty: none).
std::vector<std::string> LibraryPaths(const std::string& fileName, const std::string& builtAt);

// dlopen with `flags`; null and "cannot load: REASON" on failure.
void* OpenLibrary(const std::string& path, int flags, std::string& why);

// Loads the module at `named`, or else the first of DefaultModulePaths that loads; "" or the
// reason it cannot be had.
std::string FindModule(const std::string& named, LoadedModule& module);

}  // namespace vx::app
