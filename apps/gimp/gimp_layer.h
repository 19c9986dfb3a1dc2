#pragma once

// One run of the filter on a GIMP layer: the layer read into a host image at its own depth,
// the selection as the mask, the result written back through the shadow buffer as one undo
// step.

#include <glib.h>

#include <optional>
#include <string>

#include "filter_host.h"

namespace vx::gimp {

struct LayerRun {
  gint32 image = -1;
  gint32 drawable = -1;
  bool interactive = false;              // the user picked the menu entry: show the dialog
  std::optional<app::Descriptor> play;   // non-interactive: the values to play silently
};

struct RunOutcome {
  bool cancelled = false;
  std::string message;  // why the run failed, for GIMP's error message; empty on success
};

RunOutcome RunOnLayer(app::FilterHost& host, const LayerRun& run);

}  // namespace vx::gimp
