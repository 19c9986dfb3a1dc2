#pragma once

// Batch work for a host without a person at the dialog: the PSD export and the two catalogue
// pages, named by the host through the exported PluginBatch before a run (see
// platform/filter_interface.h) and done in that run's Start.

namespace vx {

// Start, once the parameters are known (after the dialog, or without it) and before the final
// render: does the job the host named, if any, and forgets it.
void RunPendingBatchJob();

}  // namespace vx
