// The render driver's own cost on a 3840 x 2160 RGB image: tiles dispatched, requested from
// the host, composited and written, with tiles that are only cleared. Beside it the same run
// with the full star field and nebulae. The module is linked in and driven by the host
// program's FilterHost, so the host's own cost is that of the real host program.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "filter_host.h"
#include "driver/render_driver.h"
#include "image.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);
extern "C" const PluginResourceList* PluginResources();

namespace vx {
namespace {

void ClearOnly(const Settings&, const NoiseTables&, const TileJob& job, Rgba* tile) {
  if (job.part == TilePart::kNebulaRows) return;
  const int64_t n = TileBufferSize(job);
  for (int64_t i = 0; i < n; ++i) tile[i] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void RunFinalRender(benchmark::State& state, TileRenderer renderer) {
  const std::string threads = std::to_string(state.range(0));
  setenv("VELLASTRIX_THREADS", threads.c_str(), 1);
  SetTileRenderer(renderer);
  app::FilterHost host(app::FilterModule{PluginMain, PluginResources});
  app::Image image = app::MakeCanvas(3840, 2160, 40, 60, 90);
  app::RunOptions options;
  options.play = app::Descriptor{};  // factory settings, no dialog
  for (auto _ : state) {
    if (host.Run(image, options).result != noErr) state.SkipWithError("render failed");
  }
  state.counters["Mpixel/s"] = benchmark::Counter(3840.0 * 2160.0 * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
  SetTileRenderer(nullptr);
  unsetenv("VELLASTRIX_THREADS");
}

void BM_DriverClearedTiles(benchmark::State& state) { RunFinalRender(state, ClearOnly); }
void BM_FinalRenderFactory(benchmark::State& state) { RunFinalRender(state, RenderTile); }

// Argument: the thread count (VELLASTRIX_THREADS). The full render at 1, 2, 4, 8, 15 threads
// and at one thread per processor shows how the render scales; counts above the processors
// are left out, since the render would use no more threads than there are processors.
void ThreadCounts(benchmark::internal::Benchmark* b) {
  const auto processors = static_cast<int64_t>(std::max(std::thread::hardware_concurrency(), 1u));
  std::set<int64_t> counts{processors};
  for (int64_t n : {1, 2, 4, 8, 15}) {
    if (n <= processors) counts.insert(n);
  }
  for (int64_t n : counts) b->Arg(n);
}

BENCHMARK(BM_DriverClearedTiles)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalRenderFactory)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
