#include "render/region_render.h"

#include <algorithm>
#include <cstring>

#include "core/sample_encoding.h"
#include "render/pixel_assembly.h"
#include "render/region_work.h"
#include "render/render_tile.h"
#include "render/tile_dispatch.h"

namespace vx {

namespace {

// Renders the jobs' tiles on the workers and hands each finished row of the rectangle on.
class RegionWork : public DispatchWork {
 public:
  RegionWork(const TileLight& light, const RegionProgress& progress) : light_(light), progress_(progress) {}

  void Run(DispatchJob& job, const JobPart& part) override {
    light_.Render(job, part, job.tile.pixels);
    const int32_t w = job.rect.Width();
    for (int32_t y = part.firstRow; y < part.lastRow; ++y) {
      FinishRow(job.rect.left, job.rect.top + y, w, job.tile.pixels + static_cast<ptrdiff_t>(y + 1) * (w + 2) + 1);
    }
  }

  bool Finish(DispatchJob&) override { return !stopped_; }
  void Progress(int32_t done, int32_t total) override {
    if (progress_ && !progress_(done, total)) stopped_ = true;
  }

 protected:
  ~RegionWork() = default;
  // count rendered pixels from (x, y) of the rectangle, which the row may overwrite.
  virtual void FinishRow(int32_t x, int32_t y, int32_t count, Rgba* row) = 0;

 private:
  const TileLight& light_;
  const RegionProgress& progress_;
  bool stopped_ = false;
};

// The plane's light: RenderTile over the rectangle at full scale.
class PlaneLight final : public TileLight {
 public:
  PlaneLight(const Settings& s, const NoiseTables& tables, const Rect& rect) : s_(s), tables_(tables) {
    base_.renderArea = rect;
  }
  void Render(const DispatchJob& job, const JobPart& part, Rgba* tile) const override {
    RenderTile(s_, tables_, PartJob(base_, job, part), tile);
  }

 private:
  const Settings& s_;
  const NoiseTables& tables_;
  TileJob base_;
};

class LightWork final : public RegionWork {
 public:
  LightWork(const TileLight& light, const RegionProgress& progress, Rgba* out, ptrdiff_t rowPixels)
      : RegionWork(light, progress), out_(out), rowPixels_(rowPixels) {}

 private:
  void FinishRow(int32_t x, int32_t y, int32_t count, Rgba* row) override {
    std::memcpy(out_ + y * rowPixels_ + x, row, static_cast<size_t>(count) * sizeof(Rgba));
  }
  Rgba* out_;
  ptrdiff_t rowPixels_;
};

// As the final render lays the light over an RGB image without alpha or selection: rows
// that need nothing of the image are finished alone, the others over the canvas colour.
class SampleWork final : public RegionWork {
 public:
  SampleWork(const TileLight& light, const RegionProgress& progress, const Composite& composite, DepthClass depth,
             uint8_t* out, ptrdiff_t rowBytes)
      : RegionWork(light, progress), out_(out), rowBytes_(rowBytes) {
    mode_.renderTarget = kTargetHostImage;
    mode_.glueMode = composite.glueMode;
    mode_.highDynamicRange = depth == DepthClass::k32Bit;
    layout_.depth = depth;
    layout_.alpha = composite.lightAsAlpha;
    canvas_ = composite.canvas;
    canvas_.alpha = 1.0f;
  }

 private:
  void FinishRow(int32_t x, int32_t y, int32_t count, Rgba* row) override {
    if (layout_.alpha) {
      for (int32_t i = 0; i < count; ++i) row[i] = LightAsAlpha(row[i]);
    } else {
      LayOverCanvas(x, y, count, row);
    }
    EncodeSampleRow(layout_, row, count);
    const int32_t pixelBytes = layout_.PixelBytes();
    std::memcpy(out_ + y * rowBytes_ + static_cast<ptrdiff_t>(x) * pixelBytes, row,
                static_cast<size_t>(count) * pixelBytes);
  }

  Rgba LightAsAlpha(Rgba p) const {
    p.red = std::max(p.red, 0.0f);
    p.green = std::max(p.green, 0.0f);
    p.blue = std::max(p.blue, 0.0f);
    if (!mode_.highDynamicRange) HighlightSpill(p);
    p.alpha = std::min(1.0f, std::max({p.red, p.green, p.blue}));
    if (p.alpha > 0.0f) {
      p.red /= p.alpha;
      p.green /= p.alpha;
      p.blue /= p.alpha;
    }
    return p;
  }

  void LayOverCanvas(int32_t x, int32_t y, int32_t count, Rgba* row) const {
    PrepareRendered(mode_, row, count);
    if (!SettleRow(mode_, x, y, count, row)) {
      Rgba source[kTileSize];
      Rgba result[kTileSize];
      std::fill_n(source, count, canvas_);
      AssembleRow(mode_, x, y, count, row, source, nullptr, result);
      std::copy_n(result, count, row);
    }
  }
  AssemblyMode mode_;
  SampleLayout layout_;
  Rgba canvas_;
  uint8_t* out_;
  ptrdiff_t rowBytes_;
};

bool DepthOf(int32_t bits, DepthClass& depth) {
  switch (bits) {
    case 8: depth = DepthClass::k8Bit; return true;
    case 16: depth = DepthClass::k16Bit; return true;
    case 32: depth = DepthClass::k32Bit; return true;
    default: return false;
  }
}

int32_t OwnThreads(int32_t threads) { return threads > 0 ? threads : WorkerPool::DefaultThreads(); }

}  // namespace

bool RenderRegionLightWith(const TileLight& light, const Rect& rect, Rgba* out, ptrdiff_t rowPixels,
                           WorkerPool& pool, const RegionProgress& progress) {
  if (rect.Empty()) return true;
  if (out == nullptr || rowPixels < rect.Width()) return false;
  LightWork work(light, progress, out, rowPixels);
  return TileDispatch::Run(pool, rect, true, work) == DispatchEnd::kDone;
}

bool RenderRegionSamplesWith(const TileLight& light, const Rect& rect, const Composite& composite, uint8_t* out,
                             ptrdiff_t rowBytes, WorkerPool& pool, const RegionProgress& progress) {
  DepthClass depth;
  if (!DepthOf(composite.depth, depth)) return false;
  if (rect.Empty()) return true;
  if (out == nullptr || rowBytes < static_cast<ptrdiff_t>(rect.Width()) * CompositePixelBytes(composite)) return false;
  SampleWork work(light, progress, composite, depth, out, rowBytes);
  return TileDispatch::Run(pool, rect, true, work) == DispatchEnd::kDone;
}

bool RenderRegionLight(const Settings& s, const NoiseTables& tables, const Rect& rect, Rgba* out,
                       ptrdiff_t rowPixels, WorkerPool& pool) {
  return RenderRegionLightWith(PlaneLight(s, tables, rect), rect, out, rowPixels, pool);
}

bool RenderRegionLight(const Settings& s, const NoiseTables& tables, const Rect& rect, Rgba* out,
                       ptrdiff_t rowPixels, int32_t threads) {
  WorkerPool pool(OwnThreads(threads));
  return RenderRegionLight(s, tables, rect, out, rowPixels, pool);
}

int32_t CompositePixelBytes(const Composite& composite) {
  DepthClass depth;
  return DepthOf(composite.depth, depth) ? (composite.lightAsAlpha ? 4 : 3) * SampleBytes(depth) : 0;
}

bool RenderRegionSamples(const Settings& s, const NoiseTables& tables, const Rect& rect,
                         const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, WorkerPool& pool) {
  return RenderRegionSamplesWith(PlaneLight(s, tables, rect), rect, composite, out, rowBytes, pool);
}

bool RenderRegionSamples(const Settings& s, const NoiseTables& tables, const Rect& rect,
                         const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, int32_t threads) {
  WorkerPool pool(OwnThreads(threads));
  return RenderRegionSamples(s, tables, rect, composite, out, rowBytes, pool);
}

}  // namespace vx
