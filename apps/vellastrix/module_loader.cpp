/*
 * Finds a filter module, opens it with dlopen and looks up its entry points. FindModule tries
 * either the named path or the default paths in order; each goes through LoadModule and
 * OpenLibrary. Errors travel back as text, and an empty string means that the module is loaded.
 */
#include "module_loader.h"

#include <filesystem>

#include <dlfcn.h>

namespace vx::app {

namespace {
constexpr const char* kModuleFileName = "libvellastrix_filter.so";
}

void* OpenLibrary(const std::string& path, int flags, std::string& why) {
  // A name without a slash would make dlopen search the library path instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), flags);
  if (library != nullptr) return library;
  // dlerror clears its message once it is read, so it is called a single time, straight after the
  // failure.
  const char* error = dlerror();
  std::string reason = error != nullptr ? error : "unknown error";
  // The loader's message begins with the file's name, which the caller gives already.
  if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
  why = "cannot load: " + reason;
  return nullptr;
}

std::string LoadModule(const std::string& path, LoadedModule& module) {
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as missing.
  if (!std::filesystem::exists(path, ec)) return "cannot open: No such file or directory";
  std::string why;
  void* library = OpenLibrary(path, RTLD_NOW | RTLD_LOCAL, why);
  if (library == nullptr) return why;
  auto main = reinterpret_cast<PluginMainProc>(dlsym(library, kPluginMainName));
  auto resources = reinterpret_cast<PluginResourcesProc>(dlsym(library, kPluginResourcesName));
  // Only the main function is required. `module` has not been touched yet, so closing the library
  // here leaves no stale handle in it.
  if (main == nullptr) {
    dlclose(library);
    return std::string("not a filter module: it exports no ") + kPluginMainName;
  }
  module.library = library;
  module.entry = {main, resources};
  module.path = path;
  module.batch = reinterpret_cast<PluginBatchProc>(dlsym(library, kPluginBatchName));
  module.batchResult =
      reinterpret_cast<PluginBatchResultProc>(dlsym(library, kPluginBatchResultName));
  // Batch calls need both functions, so a module with only one of them is treated as having none.
  if (module.batchResult == nullptr) module.batch = nullptr;
  return {};
}

std::vector<std::string> LibraryPaths(const std::string& fileName, const std::string& builtAt) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The link names the running program, so the search does not depend on the current folder. If it
  // cannot be read, only `builtAt` remains.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) paths.push_back((self.parent_path() / fileName).string());
#ifdef VX_INSTALLED_MODULE_DIR
  if (!ec) paths.push_back((self.parent_path() / VX_INSTALLED_MODULE_DIR / fileName).string());
#endif
  if (!builtAt.empty()) paths.push_back(builtAt);
  return paths;
}

std::vector<std::string> DefaultModulePaths() {
#ifdef VX_BUILD_TREE_MODULE
  return LibraryPaths(kModuleFileName, VX_BUILD_TREE_MODULE);
#else
  return LibraryPaths(kModuleFileName, "");
#endif
}

std::string FindModule(const std::string& named, LoadedModule& module) {
  if (!named.empty()) return LoadModule(named, module);
  std::string first;
  for (const std::string& path : DefaultModulePaths()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    const std::string why = LoadModule(path, module);
    if (why.empty()) return {};
    // A module that fails to load does not end the search. The first reason is kept and returned
    // only if no later path loads.
    if (first.empty()) first = path + ": " + why;
  }
  return first.empty() ? "libvellastrix_filter.so: not found beside the program, in its library folder or in the build tree"
                       : first;
}

}  // namespace vx::app
