#pragma once

// The render driver: one render of the current Settings over a rectangle, cut into 128 x 128
// tile jobs that run on the run's worker pool while the host's thread composites finished
// tiles (render/tile_dispatch.h).

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/settings.h"
#include "render/render_tile.h"
#include "render/tile_dispatch.h"

namespace vx {

class ImagePyramid;

enum JobKind : int32_t {
  kJobRenderTile = 2,
  kJobBuildLevel = -1000,
};

// What the caller of a dispatch hands to every job. For level building it names the pyramid,
// the source level and the destination rectangle of the level above it.
struct JobDescription {
  ImagePyramid* pyramid = nullptr;
  int32_t sourceLevel = 0;
  Rect area;
};

// Render targets 0 (host image) and 1 (preview).
void Render(int32_t target);
// Render target 2 into the workspace's offscreen pyramid, created by the caller: the host's
// filter area from its top-left corner, with the same picture there as the final render.
void RenderIntoImage(ImagePyramid& pyramid);
// Runs the jobs of one kind over the area and returns when all are done.
void Dispatch(int32_t kind, const JobDescription& description);
// Builds every reduced level of a pyramid with jobs of kind -1000.
bool BuildPyramidLevels(ImagePyramid& pyramid);

void SetProgressPasses(int32_t n);
void SetProgressPass(int32_t k);
void EndProgress();

// How many worker threads a dispatch of jobCount jobs uses.
int32_t WorkerThreadCount(int32_t jobCount);

// The body of a render-tile job; RenderTile unless a benchmark measures the driver alone.
using TileRenderer = void (*)(const Settings& s, const NoiseTables& tables, const TileJob& job,
                              Rgba* tileBuffer);
void SetTileRenderer(TileRenderer renderer);

// Receives the offscreen render's progress (0..1); the progress box sets it.
using OffscreenProgressSink = void (*)(double fraction);
// Returns the sink it replaces.
OffscreenProgressSink SetOffscreenProgressSink(OffscreenProgressSink sink);

}  // namespace vx
