#pragma once

// The filter's state between calls and the process-wide pointers that reach it.

#include <cstdint>
#include <memory>

#include "core/geometry.h"
#include "core/preview_pixels.h"
#include "core/settings.h"
#include "image/image_pyramid.h"
#include "params/state_files.h"
#include "params/thumbnail.h"
#include "platform/filter_interface.h"
#include "render/render_tile.h"
#include "render/worker_pool.h"

namespace vx {

// The run's working block, allocated in Start and freed when the run's resources are released.
struct Workspace {
  NoiseTables tables;               // built before a render pass for the pass's seed
  bool tablesBuilt = false;
  int32_t tablesSeed = 0;           // that the tables were built from
  ImagePyramid offscreen;           // target and source of the offscreen render
  const ImagePyramid* source = nullptr;  // where offscreen renders read their source pixels
  UndoSlots undo;                   // the two undo snapshots with their flags
  std::unique_ptr<WorkerPool> workers;  // started by the first render of the run
};


// Kept in the host's data handle. It is created once with placement new and moved around by
// the host as raw bytes, so it holds no pointers into itself.
struct PluginState {
  bool showDialog = true;
  Rect previewPane{0, 0, 1, 1};
  Rect previewRect;
  PreviewPixels preview;
  Workspace* workspace = nullptr;
  StateThumbnail thumbnail;         // 128 x 128 thumbnail of the current rendering
  DotTable dots;                    // the memory dots
};

// Process-wide pointers, valid while a selector runs.
extern FilterRecord* gRecord;
extern int16_t* gResult;
extern Settings* gSettings;       // while the parameters handle is locked
extern PluginState* gState;       // while the data handle is locked
extern Rect gRenderArea;          // the rectangle being rendered, in target coordinates

inline int16_t ResultCode() { return *gResult; }
inline void SetResultCode(int16_t code) { *gResult = code; }

}  // namespace vx
