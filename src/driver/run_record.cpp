#include "core/parameters.h"
#include "driver/run_record.h"

#include <algorithm>

#include "driver/plugin_state.h"

namespace vx {

SavedRun SaveRun() {
  SavedRun saved{SaveRequest(), gSettings->previewScale, gSettings->viewOriginX,
                 gSettings->viewOriginY, gSettings->renderTarget, gRenderArea, {}};
  CopySnapshot(*gSettings, saved.parameters);
  return saved;
}

void RestoreRun(const SavedRun& saved) {
  gRenderArea = saved.renderArea;
  RestoreRequest(saved.request);
  gSettings->previewScale = saved.previewScale;
  gSettings->viewOriginX = saved.viewOriginX;
  gSettings->viewOriginY = saved.viewOriginY;
  gSettings->renderTarget = saved.renderTarget;
  if (saved.renderTarget == kTargetPreview) ComputePreviewGeometry(saved.previewScale);
  CopySnapshot(saved.parameters, *gSettings);
}

void ComputePreviewGeometry(int32_t scale) {
  const FilterRecord& rec = *gRecord;
  if (rec.advanceState != nullptr && rec.displayPixels != nullptr && rec.samplingSupport != 0) {
    scale = std::max(scale, 1);
  } else {
    scale = 1;
    gSettings->previewScale = 1;
  }
  const Rect filter = HostFilterRect();
  Rect r{filter.top / scale, filter.left / scale, filter.bottom / scale, filter.right / scale};
  const Rect& pane = gState->previewPane;
  r.right = r.left + std::min(r.Width(), pane.Width());
  r.bottom = r.top + std::min(r.Height(), pane.Height());
  if (ResultCode() != 0) return;
  gState->previewRect = r;
  gRenderArea = r;
  gSettings->previewScale = scale;
  gState->preview.width = std::max(r.Width(), 0);
  gState->preview.height = std::max(r.Height(), 0);
  gState->preview.planeSize = gState->preview.width * gState->preview.height;
}

}  // namespace vx
