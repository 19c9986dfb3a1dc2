#pragma once

// What a render or an image load changes in the run and puts back after it, and the preview's
// geometry, which depends on the run's scale.

#include <cstdint>

#include "core/geometry.h"
#include "core/settings.h"
#include "driver/pixel_access.h"

namespace vx {

// The host request, run state, render area and parameters that a render or an image load
// changes, to be put back after it (which recomputes the preview geometry for the preview).
struct SavedRun {
  SavedRequest request;
  int32_t previewScale, viewOriginX, viewOriginY, renderTarget;
  Rect renderArea;
  Settings parameters;
};
SavedRun SaveRun();
void RestoreRun(const SavedRun& saved);

// Preview rectangle, previewScale and preview buffer size for scale s.
void ComputePreviewGeometry(int32_t scale);

}  // namespace vx
