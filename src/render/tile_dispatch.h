#pragma once

// The engine under the region render and the render driver: an area cut into 128 x 128 jobs
// that run on a pool's workers, while the thread that runs the dispatch hands out jobs, takes
// them back in the order they finish and keeps a few tile buffers for the next jobs.

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/rgba.h"
#include "render/render_tile.h"
#include "render/worker_pool.h"

namespace vx {

constexpr int32_t kTileSize = 128;

// Geometry of one dispatch: the job rectangle of job j, relative to the area's top-left.
struct JobGrid {
  int32_t width = 0, height = 0, columns = 0, rows = 0;
  int32_t JobCount() const { return columns * rows; }
  Rect JobRect(int32_t j) const;
  static JobGrid For(const Rect& area);
};

// A tile buffer and, when the buffer came from somewhere else than the system, its handle there.
struct TileBuffer {
  Rgba* pixels = nullptr;
  void* owner = nullptr;
};

// One job as it passes from the dispatching thread to a worker and back.
struct DispatchJob {
  int32_t index = 0;
  Rect rect;          // relative to the area's top-left
  TileBuffer tile;    // for dispatches with tiles: (w + 2) x (h + 2) elements, as RenderTile takes
  // A job whose tile several workers share: its stars, then this many bands of nebula rows.
  int32_t bands = 1;
  bool settled[kTileSize] = {};  // for the worker to tell the dispatching thread about rows

  // The dispatch's own.
  int32_t bandsLeft = 0;
  struct Completion* completion = nullptr;
};

// What a worker does at one time: a whole job, its stars, or a band of its nebula rows; rows
// firstRow .. lastRow - 1 of the job rectangle are complete after it (none after the stars).
struct JobPart {
  TilePart part = TilePart::kWhole;
  int32_t firstRow = 0;
  int32_t lastRow = 0;
};

// The render job of a part: `base` (the area, the preview scale and view origin) with the job's
// rectangle and the part's rows.
TileJob PartJob(const TileJob& base, const DispatchJob& job, const JobPart& part);

// What one dispatch does. Everything but Run happens on the dispatching thread.
class DispatchWork {
 public:
  // A worker's part of a job: reads what the dispatch set up, writes only the job's tile and
  // what belongs to the job's rectangle alone.
  virtual void Run(DispatchJob& job, const JobPart& part) = 0;
  // A finished job, in the order jobs finish; false ends the dispatch (the job is not used and
  // the jobs no worker has begun are dropped).
  virtual bool Finish(DispatchJob&) { return true; }
  // After each finished or dropped job: how many are done of how many.
  virtual void Progress(int32_t, int32_t) {}
  // Tile buffers of `elements` pixels; a false NewTile ends the dispatch as out of memory.
  virtual bool NewTile(size_t elements, TileBuffer& tile);
  virtual void FreeTile(const TileBuffer& tile);

 protected:
  ~DispatchWork() = default;
};

enum class DispatchEnd { kDone, kStopped, kOutOfMemory };

class TileDispatch {
 public:
  // Runs the jobs of `area` on the pool and returns when every begun job has ended. With
  // tiles, every job gets a tile buffer of the first job's size, and the last jobs are shared
  // by several workers, so that no worker waits long for the others at the end and a small
  // area uses every thread. Any number of dispatches may run on one pool at once.
  static DispatchEnd Run(WorkerPool& pool, const Rect& area, bool tiles, DispatchWork& work);
};

}  // namespace vx
