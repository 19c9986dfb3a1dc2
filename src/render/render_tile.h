#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"

namespace vx {

// What the star field and the nebulae need of one render job (kind 2).
//
//  rect          the job rectangle (top, left, bottom, right; bottom and right exclusive),
//                relative to the top-left of renderArea, as the render driver cuts it.
//  renderArea    the whole area being rendered, in the coordinates of the current target:
//                host image coordinates for the final render, preview coordinates (image
//                coordinates divided by previewScale) for the preview, pyramid coordinates
//                for the offscreen target. Only its top-left is used here: target pixel
//                (col, row) = (renderArea.left + rect column, renderArea.top + rect row).
//  previewScale  image pixels per target pixel: 1 for the final and offscreen renders, the
//                preview's scale otherwise (Settings::previewScale). Values below 1 are
//                treated as 1.
//  viewOriginX,  the preview's pan offset in image pixels (Settings::viewOriginX/Y); 0 for
//  viewOriginY   the final and offscreen renders. Target pixel (col, row) lies at the render
//                point (viewOriginX + previewScale * col, viewOriginY + previewScale * row).
//  part          the whole tile, or one of its parts, so that several workers can share a
//                tile: first its stars (the buffer cleared and the star field drawn), then
//                the nebulae over bands of its rows, the bands in any order and at once.
//  firstRow,     the band of a nebula part: rows firstRow to lastRow - 1 of the job
//  lastRow       rectangle, counted from its top.
enum class TilePart : int32_t { kWhole, kStars, kNebulaRows };
struct TileJob {
  Rect rect;
  Rect renderArea;
  int32_t previewScale = 1;
  int32_t viewOriginX = 0;
  int32_t viewOriginY = 0;
  TilePart part = TilePart::kWhole;
  int32_t firstRow = 0;
  int32_t lastRow = 0;
};

// The number of Rgba elements of a job's tile buffer: (w + 2) x (h + 2) for a job rectangle
// of w x h, one pixel of border on every side. Rows are w + 2 elements long; element (x, y) of
// the job rectangle (relative coordinates) lies at column x - rect.left + 1, row
// y - rect.top + 1.
int64_t TileBufferSize(const TileJob& job);

// The whole job body of a kind-2 job, run on a worker thread: clears the tile buffer, border
// included, to (0, 0, 0, 1), draws the star field into it and lays the nebulae over the job
// rectangle; job.part asks for only the stars or only the nebulae of a band of rows, which
// together give the same bits. Reads only `s` (the parameters), `tables` and `job`; writes only tileBuffer,
// which must hold TileBufferSize(job) elements. Allocates nothing. An empty rectangle only
// clears what the buffer has.
void RenderTile(const Settings& s, const NoiseTables& tables, const TileJob& job, Rgba* tileBuffer);

}  // namespace vx
