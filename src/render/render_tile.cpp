/*
 * Renders one job into its bordered buffer: it places the tile in target coordinates, then draws
 * the stars and the nebulae, or just the part the job names. Stars must come first, because the
 * nebula pass draws over them.
 */
#include "render/render_tile.h"

#include <algorithm>

#include "render/nebulae.h"
#include "render/star_field.h"

namespace vx {

int64_t TileBufferSize(const TileJob& job) {
  const int64_t w = static_cast<int64_t>(job.rect.right) - job.rect.left;
  const int64_t h = static_cast<int64_t>(job.rect.bottom) - job.rect.top;
  if (w < 0 || h < 0) return 0;
  // A 10 x 4 rectangle needs 12 * 6 = 72 elements; an empty 0 x 0 one still needs 4.
  return (w + 2) * (h + 2);
}

void RenderTile(const Settings& s, const NoiseTables& tables, const TileJob& job, Rgba* tileBuffer) {
  if (TileBufferSize(job) == 0) return;
  Tile tile;
  tile.pixels = tileBuffer;
  tile.x0 = job.renderArea.left + job.rect.left;
  tile.y0 = job.renderArea.top + job.rect.top;
  tile.x1 = job.renderArea.left + job.rect.right;
  tile.y1 = job.renderArea.top + job.rect.bottom;
  tile.previewScale = std::max(job.previewScale, 1);
  tile.viewOriginX = job.viewOriginX;
  tile.viewOriginY = job.viewOriginY;

  if (job.part != TilePart::kNebulaRows) {
    ClearTile(tile);
    DrawStars(tables, DeriveStarParams(s, tile.previewScale), tile);
  }
  if (job.part == TilePart::kStars) return;
  if (job.part == TilePart::kNebulaRows) {
    // The band's rows only; the buffer and its row length stay those of the whole tile.
    const int32_t first = std::max(job.firstRow, 0), last = std::min(job.lastRow, job.rect.Height());
    if (first >= last) return;
    // Pointer and y0 advance together, so each row keeps its place and its nebula coordinate. With
    // first = 3, the band's first row lands in buffer row 4.
    tile.pixels += static_cast<int64_t>(first) * (job.rect.Width() + 2);
    tile.y0 += first;
    tile.y1 = tile.y0 + (last - first);
  }
  DrawNebulae(tables, DeriveNebulaParams(s), tile);
}

}  // namespace vx
