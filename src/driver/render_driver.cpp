#include "driver/render_driver.h"

#include <algorithm>
#include <memory>

#include "driver/host_image.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/run_record.h"
#include "image/image_pyramid.h"
#include "platform/os.h"
#include "render/pixel_assembly.h"
#include "render/render_tile.h"
#include "render/tile_dispatch.h"

namespace vx {

int32_t WorkerThreadCount(int32_t jobCount) { return std::min(WorkerPool::DefaultThreads(), jobCount); }

namespace {

OffscreenProgressSink offscreenProgress = nullptr;
TileRenderer tileRenderer = RenderTile;

// How a worker finishes the rows whose results need nothing of the host: as the host's
// samples or the preview's bytes, ready to be copied, or as result pixels for the offscreen
// image. None when the host has a selection (its mask blends every result with the source)
// or when a write leaves planes of a host pixel alone.
struct RowFinish {
  enum Kind { kNone, kHostSamples, kPreviewBytes, kResults };
  Kind kind = kNone;
  SampleLayout layout;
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
      if (!masked && CurrentHostSampleLayout(finish.layout)) finish.kind = RowFinish::kHostSamples;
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
void CompositeTile(const DispatchJob& job, const AssemblyMode& mode, const RowFinish& finish) {
  const Rect& r = job.rect;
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
    const Rgba* prepared = job.tile.pixels + static_cast<ptrdiff_t>(y - r.top + 1) * (w + 2) + 1;
    if (job.settled[y - r.top]) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(prepared);
      switch (finish.kind) {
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

// A dispatch of the driver: its render-tile jobs render on the workers and are composited into
// the current target on the host's thread, in the order they finish; its level jobs build a
// pyramid level. Tile buffers come from the host's buffer suite when it has one.
class DriverWork final : public DispatchWork {
 public:
  DriverWork(int32_t kind, const JobDescription& description) : kind_(kind), description_(description) {
    lastProgressTime_ = os::NowSeconds() - 1;
    if (kind != kJobRenderTile) return;
    mode_ = CurrentAssemblyMode();
    finish_ = CurrentRowFinish(mode_);
    base_.renderArea = gRenderArea;
    base_.previewScale = gSettings->previewScale;
    base_.viewOriginX = gSettings->viewOriginX;
    base_.viewOriginY = gSettings->viewOriginY;
    settings_ = gSettings;
    tables_ = &gState->workspace->tables;
    renderer_ = tileRenderer;
  }

  // The worker's part of a job: no host calls, writes only its own tile (its own band of it)
  // or destination. Rendered rows are also prepared for assembly, and finished where they
  // need nothing of the host's pixels.
  void Run(DispatchJob& job, const JobPart& part) override {
    if (kind_ == kJobBuildLevel) {
      const Rect& a = description_.area;
      const Rect destination{job.rect.top + a.top, job.rect.left + a.left, job.rect.bottom + a.top,
                             job.rect.right + a.left};
      BuildLevelRect(*description_.pyramid, description_.sourceLevel, destination);
      return;
    }
    renderer_(*settings_, *tables_, PartJob(base_, job, part), job.tile.pixels);
    const int32_t w = job.rect.Width();
    for (int32_t y = part.firstRow; y < part.lastRow; ++y) {
      Rgba* row = job.tile.pixels + static_cast<ptrdiff_t>(y + 1) * (w + 2) + 1;
      PrepareRendered(mode_, row, w);
      job.settled[y] = finish_.kind != RowFinish::kNone && SettleRow(mode_, job.rect.left, job.rect.top + y, w, row);
      if (!job.settled[y]) continue;
      if (finish_.kind == RowFinish::kHostSamples) EncodeSampleRow(finish_.layout, row, w);
      if (finish_.kind == RowFinish::kPreviewBytes) EncodePreviewRow(finish_.previewPlanes, row, w);
    }
  }

  bool Finish(DispatchJob& job) override {
    if (gSettings->renderTarget == kTargetHostImage && kind_ == kJobRenderTile) {
      if (TestAbort()) SetResultCode(userCanceledErr);
      if (ResultCode() == userCanceledErr) return false;
    }
    if (kind_ == kJobRenderTile) CompositeTile(job, mode_, finish_);
    return true;
  }

  void Progress(int32_t finished, int32_t jobs) override {
    const Settings& s = *gSettings;
    if (s.progressPass <= 0) return;
    const int64_t now = os::NowSeconds();
    if (now - lastProgressTime_ < 1) return;
    lastProgressTime_ = now;
    const double x = (static_cast<double>(s.progressPass - 1) * jobs + finished) /
                     (static_cast<double>(s.progressPasses) * jobs);
    if (s.renderTarget == kTargetHostImage) {
      vx::Progress(static_cast<int32_t>(1000.0 * x), 1000);
    } else if (s.renderTarget == kTargetOffscreen && offscreenProgress != nullptr) {
      offscreenProgress(x);
    }
  }

  bool NewTile(size_t count, TileBuffer& tile) override {
    const int32_t bytes = static_cast<int32_t>(count * sizeof(Rgba));
    const BufferProcs* procs = gRecord->bufferProcs;
    if (procs != nullptr && procs->allocateProc != nullptr && procs->lockProc != nullptr) {
      BufferID id = nullptr;
      if (procs->allocateProc(bytes, &id) == noErr && id != nullptr) {
        if (void* p = procs->lockProc(id, true)) {
          tile.owner = id;
          tile.pixels = static_cast<Rgba*>(p);
          return true;
        }
        if (procs->freeProc != nullptr) procs->freeProc(id);
      }
    }
    return DispatchWork::NewTile(count, tile);
  }

  void FreeTile(const TileBuffer& tile) override {
    if (tile.owner == nullptr) return DispatchWork::FreeTile(tile);
    const BufferProcs* procs = gRecord->bufferProcs;
    auto* id = static_cast<BufferID>(tile.owner);
    if (procs->unlockProc != nullptr) procs->unlockProc(id);
    if (procs->freeProc != nullptr) procs->freeProc(id);
  }

 private:
  int32_t kind_;
  JobDescription description_;
  AssemblyMode mode_;
  RowFinish finish_;
  TileJob base_;
  const Settings* settings_ = nullptr;
  const NoiseTables* tables_ = nullptr;
  TileRenderer renderer_ = nullptr;
  int64_t lastProgressTime_ = 0;
};

// The run's worker threads, started by its first dispatch and kept until the run's working
// block is freed; a dispatch outside a run gets threads of its own.
WorkerPool& Workers(std::unique_ptr<WorkerPool>& own) {
  const int32_t wanted = WorkerPool::DefaultThreads();
  auto& threads = gState != nullptr && gState->workspace != nullptr ? gState->workspace->workers : own;
  if (threads == nullptr || threads->Threads() != wanted) {
    threads.reset();
    threads.reset(new WorkerPool(wanted));
  }
  return *threads;
}

}  // namespace

OffscreenProgressSink SetOffscreenProgressSink(OffscreenProgressSink sink) {
  const OffscreenProgressSink previous = offscreenProgress;
  offscreenProgress = sink;
  return previous;
}
void SetTileRenderer(TileRenderer renderer) { tileRenderer = renderer != nullptr ? renderer : RenderTile; }

void Dispatch(int32_t kind, const JobDescription& description) {
  const Rect area = kind == kJobBuildLevel ? description.area : gRenderArea;
  if (JobGrid::For(area).JobCount() == 0) return;
  DriverWork work(kind, description);
  std::unique_ptr<WorkerPool> own;
  if (TileDispatch::Run(Workers(own), area, kind == kJobRenderTile, work) == DispatchEnd::kOutOfMemory) {
    SetResultCode(memFullErr);
  }
}

void SetProgressPasses(int32_t n) {
  gSettings->progressPasses = std::max(n, 1);
  if (gSettings->renderTarget == kTargetHostImage) Progress(1, 100);  // the host shows 2 of 100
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
