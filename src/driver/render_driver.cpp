#include "driver/render_driver.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "driver/host_image.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/run_record.h"
#include "image/image_pyramid.h"
#include "platform/os.h"
#include "render/pixel_assembly.h"
#include "render/render_tile.h"

namespace vx {

Rect JobGrid::JobRect(int32_t j) const {
  const int32_t row = j / columns, column = j % columns;
  const int32_t top = kTileSize * row, left = kTileSize * column;
  const int32_t w = column == columns - 1 ? width - kTileSize * (columns - 1) : kTileSize;
  const int32_t h = row == rows - 1 ? height - kTileSize * (rows - 1) : kTileSize;
  return {top, left, top + h, left + w};
}

JobGrid JobGrid::For(const Rect& area) {
  JobGrid grid;
  grid.width = std::max(area.Width(), 0);
  grid.height = std::max(area.Height(), 0);
  grid.columns = (grid.width + kTileSize - 1) / kTileSize;
  grid.rows = (grid.height + kTileSize - 1) / kTileSize;
  return grid;
}

int32_t WorkerThreadCount(int32_t jobCount) {
  return std::min({os::ProcessorCount(), jobCount, kMaxWorkerThreads});
}

namespace {

// How a worker finishes the rows whose results need nothing of the host: as the host's
// samples or the preview's bytes, ready to be copied, or as result pixels for the offscreen
// image. None when the host has a selection (its mask blends every result with the source)
// or when a write leaves planes of a host pixel alone.
struct RowFinish {
  enum Kind { kNone, kHostSamples, kPreviewBytes, kResults };
  Kind kind = kNone;
  HostSampleLayout layout;
  int32_t previewPlanes = 0;
};

// An offscreen image of a host with protected transparency holds the layer: the result is
// assembled over the source as the host image's would be (the source counting as opaque, as
// the host's colours are) and then takes the source's transparency.
bool KeepsSourceTransparency(const AssemblyMode& mode) {
  return mode.renderTarget == kTargetOffscreen && HostOffersProtectedTransparency();
}

// The host's thread, before a render-tile dispatch.
RowFinish CurrentRowFinish(const AssemblyMode& mode) {
  RowFinish finish;
  const bool masked = gRecord->haveMask || gRecord->maskData != nullptr;
  switch (mode.renderTarget) {
    case kTargetHostImage:
      if (!masked && HostSampleLayout::Current(finish.layout)) finish.kind = RowFinish::kHostSamples;
      break;
    case kTargetPreview:
      if (!masked) {
        finish.kind = RowFinish::kPreviewBytes;
        finish.previewPlanes = gState->preview.planeCount;
      }
      break;
    default:
      // Rows that take the source's transparency need the source.
      if (!KeepsSourceTransparency(mode)) finish.kind = RowFinish::kResults;
      break;
  }
  return finish;
}

// A job as it passes from the host's thread to a worker and back. Everything a worker reads
// is filled in on the host's thread before the job is handed over.
struct RenderJob {
  int32_t kind = kJobRenderTile;
  int32_t status = -1;
  int32_t index = 0;
  Rect area;
  JobGrid grid;
  Rect rect;  // relative to the area's top-left
  Rgba* tile = nullptr;
  BufferID hostBuffer = nullptr;
  JobDescription description;
  // For render-tile jobs: what to render and how the result will be assembled.
  TileJob tileJob;
  const Settings* settings = nullptr;
  const NoiseTables* tables = nullptr;
  TileRenderer renderer = nullptr;
  AssemblyMode mode;
  RowFinish finish;
  bool settled[kTileSize] = {};  // rows the worker finished
  // A tile shared by several workers: its stars, then this many bands of nebula rows.
  int32_t bands = 1;
  int32_t bandsLeft = 0;  // under the workers' lock
};

// What one worker does at a time: a whole job, or one part of a shared tile.
struct Task {
  RenderJob* job = nullptr;
  TilePart part = TilePart::kWhole;
  int32_t band = 0;
};

struct PoolState {
  Rect area;
  JobGrid grid;
  int32_t started = 0;
  int32_t finished = 0;
  bool keepWaiting = false;
  bool cancelled = false;
  int64_t lastProgressTime = 0;
  JobDescription description;
  AssemblyMode mode;  // render-tile dispatches: how their tiles are assembled
  RowFinish finish;
  size_t tileElements = 0;  // of every tile buffer: the first job's, the largest
  int32_t threads = 0;       // that the dispatch uses
};

constexpr int32_t kJobsInFlightPerThread = 3;
// A shared tile's nebulae go in up to this many bands of at least this many rows.
constexpr int32_t kMaxBands = 4;
constexpr int32_t kMinBandRows = 16;

PoolState pool;
OffscreenProgressSink offscreenProgress = nullptr;
TileRenderer tileRenderer = RenderTile;

// Tile buffers handed on from a finished job to the next one, so that a dispatch allocates
// (and the system maps and clears) only as many as are in flight at once. Every renderer
// clears the buffer it is given. The host's thread only.
struct TileBuffer {
  Rgba* pixels = nullptr;
  BufferID hostBuffer = nullptr;
};
std::array<TileBuffer, kJobsInFlightPerThread * kMaxWorkerThreads> spareTiles;
size_t spareTileCount = 0;

// A tile buffer from the host's buffer suite when it has one, else zero-filled memory of our own.
TileBuffer NewTileBuffer(size_t count) {
  TileBuffer buffer;
  const int32_t bytes = static_cast<int32_t>(count * sizeof(Rgba));
  const BufferProcs* procs = gRecord->bufferProcs;
  if (procs != nullptr && procs->allocateProc != nullptr && procs->lockProc != nullptr) {
    BufferID id = nullptr;
    if (procs->allocateProc(bytes, &id) == noErr && id != nullptr) {
      if (void* p = procs->lockProc(id, true)) {
        buffer.hostBuffer = id;
        buffer.pixels = static_cast<Rgba*>(p);
        return buffer;
      }
      if (procs->freeProc != nullptr) procs->freeProc(id);
    }
  }
  buffer.pixels = static_cast<Rgba*>(os::AllocateZeroed(count * sizeof(Rgba)));
  return buffer;
}

void FreeTileBuffer(const TileBuffer& buffer) {
  if (buffer.hostBuffer != nullptr) {
    const BufferProcs* procs = gRecord->bufferProcs;
    if (procs->unlockProc != nullptr) procs->unlockProc(buffer.hostBuffer);
    if (procs->freeProc != nullptr) procs->freeProc(buffer.hostBuffer);
  } else {
    os::FreeBlock(buffer.pixels);
  }
}

bool AllocateTile(RenderJob& job) {
  TileBuffer buffer = spareTileCount > 0 ? spareTiles[--spareTileCount] : NewTileBuffer(pool.tileElements);
  job.tile = buffer.pixels;
  job.hostBuffer = buffer.hostBuffer;
  return job.tile != nullptr;
}

void FreeTile(RenderJob& job) {
  if (job.tile == nullptr) return;
  const TileBuffer buffer{job.tile, job.hostBuffer};
  if (spareTileCount < spareTiles.size()) {
    spareTiles[spareTileCount++] = buffer;
  } else {
    FreeTileBuffer(buffer);
  }
  job.tile = nullptr;
  job.hostBuffer = nullptr;
}

void FreeSpareTiles() {
  while (spareTileCount > 0) FreeTileBuffer(spareTiles[--spareTileCount]);
}

// The worker's part of a job: no host calls, writes only its own tile (its own band of
// it) or destination. Rendered rows are also prepared for assembly, and finished where they
// need nothing of the host's pixels.
void RunTask(const Task& task) {
  RenderJob& job = *task.job;
  if (job.kind == kJobBuildLevel) {
    const Rect& a = job.description.area;
    const Rect destination{job.rect.top + a.top, job.rect.left + a.left, job.rect.bottom + a.top,
                           job.rect.right + a.left};
    BuildLevelRect(*job.description.pyramid, job.description.sourceLevel, destination);
    return;
  }
  TileJob part = job.tileJob;
  part.part = task.part;
  const int32_t w = job.rect.Width(), h = job.rect.Height();
  const int32_t bandRows = (h + job.bands - 1) / job.bands;
  part.firstRow = task.part == TilePart::kNebulaRows ? task.band * bandRows : 0;
  part.lastRow = task.part == TilePart::kNebulaRows ? std::min(part.firstRow + bandRows, h) : h;
  job.renderer(*job.settings, *job.tables, part, job.tile);
  if (task.part == TilePart::kStars) return;
  for (int32_t y = part.firstRow; y < part.lastRow; ++y) {
    Rgba* row = job.tile + static_cast<ptrdiff_t>(y + 1) * (w + 2) + 1;
    PrepareRendered(job.mode, row, w);
    job.settled[y] = job.finish.kind != RowFinish::kNone &&
                     SettleRow(job.mode, job.rect.left, job.rect.top + y, w, row);
    if (!job.settled[y]) continue;
    if (job.finish.kind == RowFinish::kHostSamples) EncodeHostRow(job.finish.layout, row, w);
    if (job.finish.kind == RowFinish::kPreviewBytes) EncodePreviewRow(job.finish.previewPlanes, row, w);
  }
}

// The task that begins a job.
Task FirstTask(RenderJob* job) { return {job, job->bands > 1 ? TilePart::kStars : TilePart::kWhole, 0}; }

AssemblyMode CurrentAssemblyMode() {
  AssemblyMode mode;
  mode.renderTarget = gSettings->renderTarget;
  mode.glueMode = gSettings->glueMode;
  mode.greyscale = HostIsGreyscale();
  mode.editableTransparency = HostHasEditableTransparency();
  if (mode.renderTarget == kTargetOffscreen) {
    mode.highDynamicRange = IsFloatPixelType(gState->workspace->offscreen.PixelType());
  } else {
    // The preview of a float image is assembled as its final render is (no glue, nothing cut
    // at 1), so that it shows what OK makes; its bytes are cut at 1 as a display's are.
    mode.highDynamicRange = HostDepthClass() == DepthClass::k32Bit;
  }
  return mode;
}

// The host's thread: the tile's pixels from the host, then each row of the job rectangle is
// assembled from the prepared rendering, the source and the mask, and written to the target.
void CompositeTile(const RenderJob& job) {
  const Rect& r = job.rect;
  const AssemblyMode& mode = pool.mode;
  HostTileView host;
  if (mode.renderTarget != kTargetOffscreen) {
    Request(r, gSettings->previewScale);
    Advance();
    host = HostTileView::Current(r);
  }
  const ImagePyramid* pyramidSource = mode.renderTarget == kTargetOffscreen ? gState->workspace->source : nullptr;
  const int32_t w = r.Width();
  Rgba source[kTileSize];
  float mask[kTileSize];
  Rgba result[kTileSize];
  float kept[kTileSize];
  const bool keepTransparency = KeepsSourceTransparency(mode);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const Rgba* prepared = job.tile + static_cast<ptrdiff_t>(y - r.top + 1) * (w + 2) + 1;
    if (job.settled[y - r.top]) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(prepared);
      switch (job.finish.kind) {
        case RowFinish::kHostSamples: host.WriteEncodedRow(r.left, y, w, bytes); break;
        case RowFinish::kPreviewBytes: WriteEncodedPreviewRow(r.left, y, w, bytes); break;
        default:
          for (int32_t i = 0; i < w; ++i) gState->workspace->offscreen.WritePixel(0, r.left + i, y, prepared[i]);
          break;
      }
      continue;
    }
    bool masked = false;
    if (mode.renderTarget != kTargetOffscreen) {
      host.ReadRow(r.left, y, w, source);
      masked = host.MaskRow(r.left, y, w, mask);
    } else {
      // The offscreen image is the whole rendering: the selection applies when it is used.
      for (int32_t i = 0; i < w; ++i) {
        source[i] = pyramidSource != nullptr ? pyramidSource->ReadPixel(0, r.left + i, y) : Rgba{};
      }
      if (keepTransparency) {
        for (int32_t i = 0; i < w; ++i) {
          kept[i] = source[i].alpha;
          source[i].alpha = 1.0f;
        }
      }
    }
    AssembleRow(mode, r.left, y, w, prepared, source, masked ? mask : nullptr, result);
    if (keepTransparency) {
      for (int32_t i = 0; i < w; ++i) {
        // As on the host image: a partly transparent result lies over the source.
        if (!mode.highDynamicRange) result[i] = Over(result[i], source[i]);
        result[i].alpha = kept[i];
      }
    }
    switch (mode.renderTarget) {
      case kTargetHostImage: host.WriteRow(r.left, y, w, result); break;
      case kTargetPreview:
        for (int32_t i = 0; i < w; ++i) WritePreviewResult(r.left + i, y, result[i]);
        break;
      default:
        for (int32_t i = 0; i < w; ++i) gState->workspace->offscreen.WritePixel(0, r.left + i, y, result[i]);
        break;
    }
  }
}

void ReportProgress() {
  const Settings& s = *gSettings;
  if (s.progressPass <= 0) return;
  const int64_t now = os::NowSeconds();
  if (now - pool.lastProgressTime < 1) return;
  pool.lastProgressTime = now;
  const int32_t jobs = pool.grid.JobCount();
  const double x = (static_cast<double>(s.progressPass - 1) * jobs + pool.finished) /
                   (static_cast<double>(s.progressPasses) * jobs);
  if (s.renderTarget == kTargetHostImage) {
    Progress(static_cast<int32_t>(1000.0 * x), 1000);
  } else if (s.renderTarget == kTargetOffscreen && offscreenProgress != nullptr) {
    offscreenProgress(x);
  }
}

}  // namespace

// Worker threads that wait for jobs, run them and hand them back in the order they finish.
// Jobs pass between the host's thread and the workers only through the two queues. A shared
// tile's stars are drawn first; then its bands wait at the front of the queue, for any
// worker, and the worker that ends the last band hands the job back.
class WorkerThreads {
 public:
  explicit WorkerThreads(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      auto thread = os::StartJoinableThread(kWorkerStackBytes, [this] { Work(); });
      if (thread == nullptr) break;
      threads_.push_back(std::move(thread));
    }
  }

  ~WorkerThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    threads_.clear();  // waits for every thread to end
  }

  int32_t Count() const { return static_cast<int32_t>(threads_.size()); }

  void Submit(RenderJob* job) {
    if (threads_.empty()) {  // without threads the job runs here, so that the dispatch completes
      RunTask(FirstTask(job));
      if (job->bands > 1) {
        for (int32_t band = 0; band < job->bands; ++band) RunTask({job, TilePart::kNebulaRows, band});
      }
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(job);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(FirstTask(job));
    wake_.notify_one();
  }

  // The next job that a worker finished, waiting for one if need be.
  RenderJob* NextFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !finished_.empty(); });
    RenderJob* job = finished_.front();
    finished_.pop_front();
    return job;
  }

  // The jobs that no worker has begun yet, taken back; bands of begun tiles stay.
  std::vector<RenderJob*> TakeBackWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RenderJob*> unstarted;
    std::deque<Task> bands;
    for (const Task& task : waiting_) {
      if (task.part == TilePart::kNebulaRows) {
        bands.push_back(task);
      } else {
        unstarted.push_back(task.job);
      }
    }
    waiting_ = std::move(bands);
    return unstarted;
  }

 private:
  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping
        task = waiting_.front();
        waiting_.pop_front();
      }
      RunTask(task);
      std::lock_guard<std::mutex> lock(mutex_);
      RenderJob* job = task.job;
      if (task.part == TilePart::kStars) {
        job->bandsLeft = job->bands;
        for (int32_t band = job->bands - 1; band >= 0; --band) {
          waiting_.push_front({job, TilePart::kNebulaRows, band});
          if (band > 0) wake_.notify_one();  // this worker takes the first band itself
        }
        continue;
      }
      if (task.part == TilePart::kNebulaRows && --job->bandsLeft > 0) continue;
      finished_.push_back(job);
      done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a task is waiting, or the threads are to end
  std::condition_variable done_;  // a job is finished
  std::deque<Task> waiting_;
  std::deque<RenderJob*> finished_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<os::Thread>> threads_;
};

namespace {

// The run's worker threads, started by its first dispatch and kept until the run's working
// block is freed; a dispatch outside a run gets threads of its own.
WorkerThreads& Workers(WorkerThreadsHolder& own) {
  const int32_t wanted = std::min(os::ProcessorCount(), kMaxWorkerThreads);
  auto& threads = (gState != nullptr && gState->workspace != nullptr ? gState->workspace->workers : own).threads;
  if (threads == nullptr || threads->Count() != wanted) {
    threads.reset();
    threads.reset(new WorkerThreads(wanted));
  }
  return *threads;
}

// Creates job j and hands it to the workers; false when its buffer could not be had.
bool StartJob(int32_t j, int32_t kind, WorkerThreads& workers) {
  auto* job = new (std::nothrow) RenderJob;
  if (job == nullptr) return false;
  job->kind = kind;
  job->index = j;
  job->area = pool.area;
  job->grid = pool.grid;
  job->rect = pool.grid.JobRect(j);
  if (kind == kJobRenderTile) {
    if (!AllocateTile(*job)) {
      delete job;
      return false;
    }
    job->tileJob.rect = job->rect;
    job->tileJob.renderArea = job->area;
    job->tileJob.previewScale = gSettings->previewScale;
    job->tileJob.viewOriginX = gSettings->viewOriginX;
    job->tileJob.viewOriginY = gSettings->viewOriginY;
    job->settings = gSettings;
    job->tables = &gState->workspace->tables;
    job->renderer = tileRenderer;
    job->mode = pool.mode;
    job->finish = pool.finish;
    // The last jobs of a dispatch are shared by several workers, so that no worker waits long
    // for the others at its end, and a small area (the preview) uses every thread.
    const bool last = pool.grid.JobCount() - j <= 2 * pool.threads;
    job->bands = pool.threads > 1 && last ? std::clamp(job->rect.Height() / kMinBandRows, 1, kMaxBands) : 1;
  }
  job->description = pool.description;
  job->status = -1;
  pool.started += 1;
  job->status = 0;
  workers.Submit(job);
  return true;
}

void EndJob(RenderJob* job) {
  FreeTile(*job);
  delete job;
}

void MarkOutOfMemory() {
  SetResultCode(memFullErr);
  pool.cancelled = true;
}

}  // namespace

void WorkerThreadsHolder::Deleter::operator()(WorkerThreads* threads) const { delete threads; }

OffscreenProgressSink SetOffscreenProgressSink(OffscreenProgressSink sink) {
  const OffscreenProgressSink previous = offscreenProgress;
  offscreenProgress = sink;
  return previous;
}
void SetTileRenderer(TileRenderer renderer) { tileRenderer = renderer != nullptr ? renderer : RenderTile; }

void Dispatch(int32_t kind, const JobDescription& description) {
  pool = PoolState{};
  pool.lastProgressTime = os::NowSeconds() - 1;
  pool.description = description;
  pool.area = kind == kJobBuildLevel ? description.area : gRenderArea;
  pool.grid = JobGrid::For(pool.area);
  const int32_t jobCount = pool.grid.JobCount();
  if (jobCount == 0) return;
  if (kind == kJobRenderTile) {
    pool.mode = CurrentAssemblyMode();
    pool.finish = CurrentRowFinish(pool.mode);
    const Rect first = pool.grid.JobRect(0);
    pool.tileElements = static_cast<size_t>(first.Width() + 2) * (first.Height() + 2);
  }

  // Three times as many jobs as threads are handed out, so that a worker finds its next job
  // while the host's thread composites the ones it finished, even when that thread has to
  // wait for a processor.
  pool.threads = WorkerThreadCount(jobCount);
  const int32_t inFlightLimit = kJobsInFlightPerThread * pool.threads;
  WorkerThreadsHolder own;
  WorkerThreads& workers = Workers(own);
  auto topUp = [&] {
    while (!pool.cancelled && pool.started < jobCount && pool.started - pool.finished < inFlightLimit) {
      if (!StartJob(pool.started, kind, workers)) MarkOutOfMemory();
    }
  };
  topUp();
  pool.keepWaiting = pool.started > 0;
  while (pool.keepWaiting) {
    RenderJob* job = workers.NextFinished();
    if (gSettings->renderTarget == kTargetHostImage && kind == kJobRenderTile) {
      if (TestAbort()) {
        pool.cancelled = true;
        SetResultCode(userCanceledErr);
      }
      if (ResultCode() == userCanceledErr) pool.cancelled = true;
    }
    if (kind == kJobRenderTile && !pool.cancelled) CompositeTile(*job);
    EndJob(job);
    if (pool.cancelled) {
      // Jobs that no worker has begun end here, unrendered.
      for (RenderJob* unstarted : workers.TakeBackWaiting()) {
        EndJob(unstarted);
        pool.finished += 1;
      }
    }
    pool.finished += 1;
    topUp();
    if (pool.finished >= jobCount) pool.keepWaiting = false;
    if (pool.cancelled && pool.finished >= pool.started) pool.keepWaiting = false;
    ReportProgress();
  }
  FreeSpareTiles();
}

void SetProgressPasses(int32_t n) {
  gSettings->progressPasses = std::max(n, 1);
  if (gSettings->renderTarget == kTargetHostImage) {
    Progress(1, 100);  // the host shows 2 of 100
    pool.lastProgressTime = 0;
  }
}

void SetProgressPass(int32_t k) {
  gSettings->progressPass = k > 0 ? std::min(k, gSettings->progressPasses) : 1;
}

void EndProgress() { gSettings->progressPass = -1; }

namespace {

void RenderPass() {
  // The tables depend on the seed alone: a pass with the seed of the last one (every preview
  // refresh but a new seed) finds them as they would be rebuilt.
  Workspace& w = *gState->workspace;
  if (!w.tablesBuilt || w.tablesSeed != gSettings->randomSeed) {
    BuildNoiseTables(w.tables, gSettings->randomSeed);
    w.tablesBuilt = true;
    w.tablesSeed = gSettings->randomSeed;
  }
  Dispatch(kJobRenderTile, JobDescription{});
  EndProgress();
}

}  // namespace

void Render(int32_t target) {
  if (gState->workspace == nullptr) return;
  const SavedRun saved = SaveRun();
  gSettings->renderTarget = target;
  if (target == kTargetHostImage) {
    gRenderArea = HostFilterRect();
    gSettings->previewScale = 1;
    gState->workspace->source = nullptr;
    SetProgressPasses(1);
    SetProgressPass(1);
    gSettings->viewOriginX = gSettings->viewOriginY = 0;
  } else {
    gRenderArea = gState->previewRect;
  }
  RenderPass();
  RestoreRun(saved);
}

void RenderIntoImage(ImagePyramid& pyramid) {
  if (gState->workspace == nullptr) return;
  const SavedRun saved = SaveRun();
  LoadHostImage(pyramid);
  // The image holds the filter area from its top-left corner. Its pixels are rendered where
  // they lie in the host image, as the final render and the preview place them, while the
  // jobs address the image from (0, 0).
  const Rect filter = HostFilterRect();
  gRenderArea = {filter.top, filter.left, filter.top + pyramid.Height(),
                 filter.left + pyramid.Width()};
  SetProgressPasses(1);
  SetProgressPass(1);
  gSettings->previewScale = 1;
  gSettings->viewOriginX = gSettings->viewOriginY = 0;
  gSettings->renderTarget = kTargetOffscreen;
  gState->workspace->source = &gState->workspace->offscreen;
  RenderPass();
  RestoreRun(saved);
  gState->workspace->source = nullptr;
}

bool BuildPyramidLevels(ImagePyramid& pyramid) {
  return BuildLevels(pyramid, [&pyramid](ImagePyramid&, int sourceLevel, const Rect& area) {
    JobDescription description;
    description.pyramid = &pyramid;
    description.sourceLevel = sourceLevel;
    description.area = area;
    Dispatch(kJobBuildLevel, description);
  });
}

}  // namespace vx
