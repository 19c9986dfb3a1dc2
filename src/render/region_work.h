#pragma once

// The region render's work on the tile dispatch, for any light that fills a job's tile: the
// plane's (RenderTile) or the sky's. Finished rows go to the caller's buffer as light or as
// samples composited over a canvas, as the filter's final render finishes them.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/geometry.h"
#include "core/rgba.h"
#include "render/region_render.h"
#include "render/tile_dispatch.h"

namespace vx {

// Fills rows part.firstRow .. part.lastRow - 1 of a job's tile (the stars of a shared tile
// first, when the light has a separate star pass). Runs on the workers.
class TileLight {
 public:
  virtual void Render(const DispatchJob& job, const JobPart& part, Rgba* tile) const = 0;

 protected:
  ~TileLight() = default;
};

// Progress of a render as jobs finish (done of total); false stops it.
using RegionProgress = std::function<bool(int32_t done, int32_t total)>;

bool RenderRegionLightWith(const TileLight& light, const Rect& rect, Rgba* out, ptrdiff_t rowPixels,
                           WorkerPool& pool, const RegionProgress& progress = {});
bool RenderRegionSamplesWith(const TileLight& light, const Rect& rect, const Composite& composite, uint8_t* out,
                             ptrdiff_t rowBytes, WorkerPool& pool, const RegionProgress& progress = {});

}  // namespace vx
