/*
 * Times the synthesis at growing scale: single noise, star and nebula calls at moving points, one
 * row of points through NoisePoints, the star and nebula passes over one tile, and a whole area
 * cut into tile jobs on one or all threads. The noise tables are built once and shared by all of
 * these, and they are fetched before the timed loop so that building them is not measured.
 * Single-point benchmarks run through PerPoint and the passes through RunPass, while the area
 * benchmark starts its own workers, which share the settings, the tables and a job counter.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/parameters.h"
#include "render/nebulae.h"
#include "render/noise.h"
#include "render/render_tile.h"
#include "render/star_field.h"
#include "render/synthesis_rows.h"

namespace vx {
namespace {

// The static is initialised on the first call, so the tables are built once per process however
// many benchmarks run; callers get a const reference to them.
const NoiseTables& Tables() {
  static const std::unique_ptr<NoiseTables> t = [] {
    auto p = std::make_unique<NoiseTables>();
    BuildNoiseTables(*p, 67676767);
    return p;
  }();
  return *t;
}

Settings Factory() {
  Settings s;
  SetFactoryDefaults(s);
  return s;
}

// Points on a slanted walk so that consecutive calls hit different lattice cells.
template <typename F>
void PerPoint(benchmark::State& state, F f) {
  float x = 10.0f;
  float y = 20.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(x, y));
    x += 0.731f;
    y += 0.377f;
    // Stepping back by 2990 keeps the walk between 10 and 3000 (3000.5 becomes 10.5). Without it
    // the coordinates would grow with the iteration count until a float could no longer hold the
    // small steps exactly.
    if (x > 3000.0f) x -= 2990.0f;
    if (y > 3000.0f) y -= 2990.0f;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ValueNoise(benchmark::State& state) {
  const NoiseTables& t = Tables();
  PerPoint(state, [&](float x, float y) { return ValueNoise(t, x, y); });
}
BENCHMARK(BM_ValueNoise);

void BM_GradientNoise(benchmark::State& state) {
  const NoiseTables& t = Tables();
  PerPoint(state, [&](float x, float y) { return GradientNoise(t, x, y); });
}
BENCHMARK(BM_GradientNoise);

void BM_TextureNoise(benchmark::State& state) {
  const NoiseTables& t = Tables();
  PerPoint(state, [&](float x, float y) { return TextureNoise(t, x * 0.01f, y * 0.01f, 7.0f, 5, 0.585f); });
}
BENCHMARK(BM_TextureNoise);

void BM_StarColour(benchmark::State& state) {
  const NoiseTables& t = Tables();
  const StarParams p = DeriveStarParams(Factory(), 1);
  PerPoint(state, [&](float x, float y) {
    return StarColour(t, x, y, p.cellSize, p.sizeFactor, p.intensity, p.depthBias).green;
  });
}
BENCHMARK(BM_StarColour);

void BM_NebulaPixel(benchmark::State& state) {
  const NoiseTables& t = Tables();
  const NebulaParams p = DeriveNebulaParams(Factory());
  const Rgba star{0.1f, 0.1f, 0.1f, 1.0f};
  PerPoint(state, [&](float x, float y) { return NebulaPixel(t, p, x, y, star).green; });
}
BENCHMARK(BM_NebulaPixel);

// The vector bodies on the machine's best instruction set, a row of 128 points per call.
constexpr int32_t kRow = 128;

void BM_TextureNoiseRow(benchmark::State& state) {
  const NoiseTables& t = Tables();
  float xs[kRow], ys[kRow], out[kRow];
  // The row runs from x = 10.00 to 11.27 at a fixed y, and each iteration computes the same
  // points, unlike the walk of PerPoint.
  for (int32_t i = 0; i < kRow; ++i) {
    xs[i] = 10.0f + 0.01f * static_cast<float>(i);
    ys[i] = 20.0f;
  }
  // The same 7, 0.585 and 5 that BM_TextureNoise passes to the single-point function.
  const NoiseShape shape{7.0f, 0.585f, 5, true};
  for (auto _ : state) {
    NoisePoints(t, NoiseBody::kTexture, shape, xs, ys, out, kRow);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kRow);
  state.SetLabel(SynthesisTarget());
}
BENCHMARK(BM_TextureNoiseRow);

// The two passes of a job over one 128 x 128 tile at factory settings: items are pixels of
// the job rectangle, so the time per item is the pass's cost per pixel on one thread.
void RunPass(benchmark::State& state, bool nebulae) {
  const NoiseTables& t = Tables();
  const Settings s = Factory();
  // Two pixels more each way than the rectangle: 130 x 130 = 16900 entries for 128 x 128 pixels.
  std::vector<Rgba> buffer(static_cast<size_t>((kRow + 2) * (kRow + 2)));
  Tile tile;
  tile.pixels = buffer.data();
  tile.x0 = 1280;
  tile.y0 = 640;
  tile.x1 = tile.x0 + kRow;
  tile.y1 = tile.y0 + kRow;
  const StarParams stars = DeriveStarParams(s, 1);
  const NebulaParams clouds = DeriveNebulaParams(s);
  ClearTile(tile);
  // Drawn before timing so that the nebula pass starts on a star field. The star pass clears and
  // redraws in each iteration, so its time includes the clearing.
  DrawStars(t, stars, tile);
  for (auto _ : state) {
    if (nebulae) {
      DrawNebulae(t, clouds, tile);
    } else {
      ClearTile(tile);
      DrawStars(t, stars, tile);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kRow * kRow);
  state.SetLabel(SynthesisTarget());
}
void BM_StarPass(benchmark::State& state) { RunPass(state, false); }
void BM_NebulaPass(benchmark::State& state) { RunPass(state, true); }
BENCHMARK(BM_StarPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NebulaPass)->Unit(benchmark::kMicrosecond);

// A 3840 x 2160 area at factory settings, cut into 128 x 128 jobs as the driver does; the
// jobs are shared out over state.range(0) threads (0 = all processors).
void BM_RenderUhdArea(benchmark::State& state) {
  const NoiseTables& t = Tables();
  const Settings s = Factory();
  constexpr int32_t kW = 3840;
  constexpr int32_t kH = 2160;
  constexpr int32_t kTile = 128;
  // Rounded up: 3840 / 128 is 30 columns and 2160 / 128 = 16.875 becomes 17 rows, 510 jobs in all.
  // The last row of jobs is clipped to 2160 - 2048 = 112 pixels high.
  constexpr int32_t kCols = (kW + kTile - 1) / kTile;
  constexpr int32_t kRows = (kH + kTile - 1) / kTile;
  const int32_t threads = state.range(0) > 0 ? static_cast<int32_t>(state.range(0))
                                             : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  for (auto _ : state) {
    std::atomic<int32_t> next{0};
    auto work = [&] {
      // Each worker draws into a buffer of its own, reused from job to job, so the workers need no
      // lock.
      std::vector<Rgba> buffer(static_cast<size_t>((kTile + 2) * (kTile + 2)));
      for (int32_t j = next++; j < kCols * kRows; j = next++) {
        TileJob job;
        const int32_t top = kTile * (j / kCols);
        const int32_t left = kTile * (j % kCols);
        job.rect = Rect{top, left, std::min(top + kTile, kH), std::min(left + kTile, kW)};
        job.renderArea = Rect{0, 0, kH, kW};
        RenderTile(s, t, job, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
      }
    };
    std::vector<std::thread> pool;
    // The calling thread is the first worker, so only threads - 1 are started. Starting and
    // joining them falls inside the measured time.
    for (int32_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& th : pool) th.join();
  }
  state.counters["threads"] = threads;
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kW) * kH * 1e-6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderUhdArea)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vx
