#pragma once

// The filter module inside a Python process: loaded once, from beside the installed package or
// from the build tree the extension was built in, and run by one FilterHost. The module keeps
// its state in process-wide variables and the host's callbacks carry no context, so one run at
// a time goes through it: Run() holds a lock for the length of a run.

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "filter_host.h"
#include "module_loader.h"

namespace vx::python {

// The module could not be loaded; the text names the places tried and the reason.
class ModuleMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Session {
 public:
  // The process's session, loading the module on first use; throws ModuleMissing.
  static Session& Get();

  const Terminology& Terms() const { return *terms_; }
  const TerminologyEnumeration* GlueCatalogue() const { return host_->GlueCatalogue(); }
  const std::string& ModulePath() const { return module_.path; }

  // One run of the module over the image, `threads` worker threads at most (0: all).
  app::RunReport Run(app::Image& image, const app::RunOptions& options, int threads);
  // Worker threads of a render that names none: one a processor, as the environment's
  // VELLASTRIX_THREADS caps it when the package was imported (runs of the module set that
  // variable for the module, so renders beside them must not read it).
  int DefaultThreads() const { return defaultThreads_; }
  // Why the module cannot work on the image with these options, or "".
  std::string CheckImage(const app::Image& image, const app::RunOptions& options) const {
    return host_->CheckImage(image, options);
  }

 private:
  Session();
  app::LoadedModule module_;
  app::FilterHost* host_ = nullptr;  // lives as long as the process, as the module does
  const Terminology* terms_ = nullptr;
  int defaultThreads_ = 1;
  std::optional<std::string> threadCap_;  // the environment's own cap, for runs that give none
  std::mutex running_;
};

}  // namespace vx::python
