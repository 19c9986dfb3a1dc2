#include "session.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dlfcn.h>

#include "render/worker_pool.h"

namespace vx::python {

namespace {

// The folder of the extension's own file.
std::filesystem::path ExtensionFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ExtensionFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}

// The installed package's library folder first, then the build tree.
std::vector<std::string> ModulePaths() {
  std::vector<std::string> paths;
  if (const std::filesystem::path folder = ExtensionFolder(); !folder.empty()) {
    paths.push_back((folder / VX_MODULE_FROM_PACKAGE).lexically_normal().string());
  }
  paths.push_back(VX_BUILD_TREE_MODULE);
  return paths;
}

}  // namespace

Session::Session() {
  if (const char* cap = std::getenv("VELLASTRIX_THREADS")) threadCap_ = cap;
  defaultThreads_ = WorkerPool::DefaultThreads();
  std::string tried;
  for (const std::string& path : ModulePaths()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      tried += (tried.empty() ? "" : "; ") + path + ": not there";
      continue;
    }
    const std::string why = app::LoadModule(path, module_);
    if (why.empty()) break;
    tried += (tried.empty() ? "" : "; ") + path + ": " + why;
  }
  if (module_.entry.main == nullptr) throw ModuleMissing("the filter module libvellastrix_filter.so cannot be loaded (" + tried + ")");
  host_ = new app::FilterHost(module_.entry);
  terms_ = host_->ScriptingTerms();
  if (terms_ == nullptr) throw ModuleMissing(module_.path + ": the filter module publishes no scripting terminology");
}

Session& Session::Get() {
  // Never destroyed: the module and its state live until the process ends.
  static Session* session = new Session();
  return *session;
}

app::RunReport Session::Run(app::Image& image, const app::RunOptions& options, int threads) {
  std::lock_guard<std::mutex> lock(running_);
  // The module reads its thread cap from the environment when it starts its workers.
  if (threads > 0) {
    setenv("VELLASTRIX_THREADS", std::to_string(threads).c_str(), 1);
  } else if (threadCap_) {
    setenv("VELLASTRIX_THREADS", threadCap_->c_str(), 1);
  } else {
    unsetenv("VELLASTRIX_THREADS");
  }
  return host_->Run(image, options);
}

}  // namespace vx::python
