#include "module_loader.h"

#include <filesystem>

#include <dlfcn.h>

namespace vx::app {

namespace {
constexpr const char* kModuleFileName = "libvellastrix_filter.so";
}

std::string LoadModule(const std::string& path, LoadedModule& module) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "cannot open: No such file or directory";
  // A name without a slash would make dlopen search the library path instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return std::string("cannot load: ") + (why ? why : "unknown error");
  }
  auto main = reinterpret_cast<PluginMainProc>(dlsym(library, kPluginMainName));
  auto resources = reinterpret_cast<PluginResourcesProc>(dlsym(library, kPluginResourcesName));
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
  if (module.batchResult == nullptr) module.batch = nullptr;
  return {};
}

std::vector<std::string> DefaultModulePaths() {
  std::vector<std::string> paths;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) paths.push_back((self.parent_path() / kModuleFileName).string());
#ifdef VX_INSTALLED_MODULE_DIR
  if (!ec) paths.push_back((self.parent_path() / VX_INSTALLED_MODULE_DIR / kModuleFileName).string());
#endif
#ifdef VX_BUILD_TREE_MODULE
  paths.push_back(VX_BUILD_TREE_MODULE);
#endif
  return paths;
}

std::string FindModule(const std::string& named, LoadedModule& module) {
  if (!named.empty()) return LoadModule(named, module);
  std::string first;
  for (const std::string& path : DefaultModulePaths()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    const std::string why = LoadModule(path, module);
    if (why.empty()) return {};
    if (first.empty()) first = path + ": " + why;
  }
  return first.empty() ? "libvellastrix_filter.so: not found beside the program, in its library folder or in the build tree"
                       : first;
}

}  // namespace vx::app
