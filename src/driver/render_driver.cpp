#include "driver/render_driver.h"

#include <algorithm>
#include <cstdlib>
#include <new>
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
  os::Event* start = nullptr;
  os::Event* done = nullptr;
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
};

PoolState pool;
OffscreenProgressSink offscreenProgress = nullptr;
TileRenderer tileRenderer = RenderTile;

// The host's thread: the tile buffer from the host's buffer suite when it has one, else
// zero-filled memory of our own.
bool AllocateTile(RenderJob& job) {
  const size_t count = static_cast<size_t>(job.rect.Width() + 2) * (job.rect.Height() + 2);
  const int32_t bytes = static_cast<int32_t>(count * sizeof(Rgba));
  const BufferProcs* procs = gRecord->bufferProcs;
  if (procs != nullptr && procs->allocateProc != nullptr && procs->lockProc != nullptr) {
    BufferID id = nullptr;
    if (procs->allocateProc(bytes, &id) == noErr && id != nullptr) {
      if (void* p = procs->lockProc(id, true)) {
        job.hostBuffer = id;
        job.tile = static_cast<Rgba*>(p);
        return true;
      }
      if (procs->freeProc != nullptr) procs->freeProc(id);
    }
  }
  job.tile = static_cast<Rgba*>(os::AllocateZeroed(count * sizeof(Rgba)));
  return job.tile != nullptr;
}

void FreeTile(RenderJob& job) {
  if (job.hostBuffer != nullptr) {
    const BufferProcs* procs = gRecord->bufferProcs;
    if (procs->unlockProc != nullptr) procs->unlockProc(job.hostBuffer);
    if (procs->freeProc != nullptr) procs->freeProc(job.hostBuffer);
  } else {
    os::FreeBlock(job.tile);
  }
  job.tile = nullptr;
  job.hostBuffer = nullptr;
}

// The worker's part of a job: no host calls, writes only its own tile or destination.
void RunJob(RenderJob& job) {
  if (job.kind == kJobBuildLevel) {
    const Rect& a = job.description.area;
    const Rect destination{job.rect.top + a.top, job.rect.left + a.left, job.rect.bottom + a.top,
                           job.rect.right + a.left};
    BuildLevelRect(*job.description.pyramid, job.description.sourceLevel, destination);
    return;
  }
  TileJob tile;
  tile.rect = job.rect;
  tile.renderArea = job.area;
  tile.previewScale = gSettings->previewScale;
  tile.viewOriginX = gSettings->viewOriginX;
  tile.viewOriginY = gSettings->viewOriginY;
  tileRenderer(*gSettings, gState->workspace->tables, tile, job.tile);
}

// Reads the source and mask and writes results for the render target being rendered.
class DriverTarget final : public AssemblyTarget {
 public:
  explicit DriverTarget(const Rect& job)
      : host_(gSettings->renderTarget == kTargetOffscreen ? HostTileView{}
                                                          : HostTileView::Current(job)) {
    renderTarget = gSettings->renderTarget;
    glueMode = gSettings->glueMode;
    greyscale = HostIsGreyscale();
    editableTransparency = HostHasEditableTransparency();
    if (renderTarget == kTargetHostImage) {
      highDynamicRange = host_.depth == DepthClass::k32Bit;
    } else if (renderTarget == kTargetOffscreen) {
      highDynamicRange = IsFloatPixelType(gState->workspace->offscreen.PixelType());
    }
  }

  Rgba ReadSource(int32_t x, int32_t y) override {
    if (renderTarget != kTargetOffscreen) return host_.Read(x, y);
    const ImagePyramid* source = gState->workspace->source;
    return source != nullptr ? source->ReadPixel(0, x, y) : Rgba{};
  }

  // The offscreen image is the whole rendering: the selection applies when it is used.
  float ReadMask(int32_t x, int32_t y) override {
    return renderTarget == kTargetOffscreen ? 1.0f : host_.Mask(x, y);
  }

  void Write(int32_t x, int32_t y, const Rgba& pixel) override {
    switch (renderTarget) {
      case kTargetHostImage: host_.Write(x, y, pixel); break;
      case kTargetPreview: WritePreviewResult(x, y, pixel); break;
      default: gState->workspace->offscreen.WritePixel(0, x, y, pixel); break;
    }
  }

 private:
  HostTileView host_;
};

void CompositeTile(const RenderJob& job) {
  const Rect& r = job.rect;
  if (gSettings->renderTarget != kTargetOffscreen) {
    Request(r, gSettings->previewScale);
    Advance();
  }
  DriverTarget target(r);
  const int32_t rowLength = r.Width() + 2;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const Rgba* row = job.tile + static_cast<ptrdiff_t>(y - r.top + 1) * rowLength + 1;
    for (int32_t x = r.left; x < r.right; ++x) AssemblePixel(target, x, y, row[x - r.left]);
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

class WorkerPool {
 public:
  explicit WorkerPool(int32_t threads) : slots_(static_cast<size_t>(threads)) {
    auto group = os::NewEventGroup();
    for (auto& slot : slots_) {
      slot.start = std::make_unique<os::Event>();
      slot.done = std::make_unique<os::Event>(group);
      doneEvents_.push_back(slot.done.get());
    }
  }

  // Starts job j in slot i; false when its buffer could not be had.
  bool StartJob(int32_t j, int32_t i, int32_t kind) {
    auto* job = new (std::nothrow) RenderJob;
    if (job == nullptr) return false;
    job->kind = kind;
    job->index = j;
    job->area = pool.area;
    job->grid = pool.grid;
    job->rect = pool.grid.JobRect(j);
    if (kind == kJobRenderTile && !AllocateTile(*job)) {
      delete job;
      return false;
    }
    job->description = pool.description;
    job->status = -1;
    pool.started += 1;
    Slot& slot = slots_[static_cast<size_t>(i)];
    job->start = slot.start.get();
    job->done = slot.done.get();
    job->done->Reset();
    job->status = 0;
    slot.job = job;
    if (!job->start->Set()) job->status = -2;
    os::Event* start = job->start;
    if (!os::StartThread(kWorkerStackBytes, [start, job] {
          start->Wait();
          RunJob(*job);
          job->done->Set();
        })) {
      // Without a thread the job runs here, so that the dispatch still completes.
      start->Wait();
      RunJob(*job);
      job->done->Set();
    }
    return true;
  }

  int32_t WaitForDone() { return os::WaitAny(doneEvents_.data(), static_cast<int>(doneEvents_.size())); }

  RenderJob* TakeJob(int32_t i) {
    RenderJob* job = slots_[static_cast<size_t>(i)].job;
    slots_[static_cast<size_t>(i)].job = nullptr;
    return job;
  }

 private:
  struct Slot {
    std::unique_ptr<os::Event> start, done;
    RenderJob* job = nullptr;
  };
  std::vector<Slot> slots_;
  std::vector<os::Event*> doneEvents_;
};

void MarkOutOfMemory() {
  SetResultCode(memFullErr);
  pool.cancelled = true;
}

}  // namespace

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

  const int32_t threads = WorkerThreadCount(jobCount);
  WorkerPool workers(threads);
  for (int32_t i = 0; i < threads && !pool.cancelled; ++i) {
    if (!workers.StartJob(i, i, kind)) MarkOutOfMemory();
  }
  pool.keepWaiting = pool.started > 0;
  while (pool.keepWaiting) {
    const int32_t slot = workers.WaitForDone();
    RenderJob* job = workers.TakeJob(slot);
    if (gSettings->renderTarget == kTargetHostImage && kind == kJobRenderTile) {
      if (TestAbort()) {
        pool.cancelled = true;
        SetResultCode(userCanceledErr);
      }
      if (ResultCode() == userCanceledErr) pool.cancelled = true;
    }
    if (kind == kJobRenderTile && !pool.cancelled) CompositeTile(*job);
    FreeTile(*job);
    delete job;
    if (pool.started < jobCount && !pool.cancelled) {
      if (!workers.StartJob(pool.started, slot, kind)) MarkOutOfMemory();
    }
    pool.finished += 1;
    if (pool.finished >= jobCount) pool.keepWaiting = false;
    if (pool.cancelled && pool.finished >= pool.started) pool.keepWaiting = false;
    ReportProgress();
  }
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
  BuildNoiseTables(gState->workspace->tables, gSettings->randomSeed);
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
