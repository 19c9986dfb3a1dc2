#include "render/render_tile.h"

namespace vx {

int64_t TileBufferSize(const TileJob& job) {
  const int64_t w = static_cast<int64_t>(job.rect.right) - job.rect.left;
  const int64_t h = static_cast<int64_t>(job.rect.bottom) - job.rect.top;
  if (w < 0 || h < 0) return 0;
  return (w + 2) * (h + 2);
}

void RenderTile(const Settings& s, const NoiseTables& tables, const TileJob& job, Rgba* tileBuffer) {
  (void)s;
  (void)tables;
  const int64_t n = TileBufferSize(job);
  for (int64_t i = 0; i < n; ++i) tileBuffer[i] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace vx
