// The render driver's own cost on a 3840 x 2160 RGB image: tiles dispatched, requested from
// the host, composited and written, with tiles that are only cleared. Beside it the same run
// with the full star field and nebulae, for comparison.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "host/render_driver.h"
#include "tests/host/test_host.h"

namespace vx {
namespace {

void ClearOnly(const Settings&, const NoiseTables&, const TileJob& job, Rgba* tile) {
  const int64_t n = TileBufferSize(job);
  for (int64_t i = 0; i < n; ++i) tile[i] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void RunFinalRender(benchmark::State& state, TileRenderer renderer) {
  const std::string threads = std::to_string(state.range(0));
  setenv("VELLASTRIX_THREADS", threads.c_str(), 1);
  SetTileRenderer(renderer);
  testing::TestHost host;
  host.SetImage(testing::TestImage::Filled(3840, 2160, 3, 8, 90));
  for (auto _ : state) {
    if (host.Run() != noErr) state.SkipWithError("render failed");
  }
  state.counters["Mpixel/s"] = benchmark::Counter(3840.0 * 2160.0 * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
  SetTileRenderer(nullptr);
  unsetenv("VELLASTRIX_THREADS");
}

void BM_DriverClearedTiles(benchmark::State& state) { RunFinalRender(state, ClearOnly); }
void BM_FinalRenderFactory(benchmark::State& state) { RunFinalRender(state, RenderTile); }

BENCHMARK(BM_DriverClearedTiles)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalRenderFactory)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
