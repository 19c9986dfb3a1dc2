#include "module/batch.h"

#include <string>
#include <utility>

#include "documents/catalogue.h"
#include "documents/psd_export.h"
#include "driver/plugin_state.h"
#include "params/state_files.h"
#include "platform/filter_interface.h"

namespace vx {

namespace {

struct BatchJob {
  int32_t job = batchJobNone;
  std::string path;
  std::string folder;
};

BatchJob gPending;
int32_t gResultOfLast = batchResultNotRun;

int32_t Outcome(bool done) { return done ? batchResultDone : batchResultFailed; }

int32_t RunJob(const BatchJob& job) {
  switch (job.job) {
    case batchJobExportPsd: {
      const PsdExportResult result = ExportPsd(job.path);
      return result == PsdExportResult::kTooLarge ? batchResultTooLarge : Outcome(result == PsdExportResult::kWritten);
    }
    case batchJobPresetsPage:
      return Outcome(MakePresetsPage(job.folder, job.path, gState->thumbnail));
    case batchJobMemoryDotsPage:
      // The page shows the dots the directory keeps, as the dialog would show them.
      OpenDotsPanel(gState->dots);
      return Outcome(MakeMemoryDotsPage(job.path));
    default:
      return batchResultFailed;
  }
}

}  // namespace

void RunPendingBatchJob() {
  const BatchJob job = std::exchange(gPending, BatchJob{});
  if (job.job == batchJobNone) return;
  gResultOfLast = RunJob(job);
}

}  // namespace vx

extern "C" __attribute__((visibility("default"))) void PluginBatch(int32_t job, const char* path,
                                                                     const char* folder) {
  vx::gPending = {job, path != nullptr ? path : "", folder != nullptr ? folder : ""};
  vx::gResultOfLast = batchResultNotRun;
}

extern "C" __attribute__((visibility("default"))) int32_t PluginBatchResult() {
  return vx::gResultOfLast;
}
