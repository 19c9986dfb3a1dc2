// Level building of large images on one and on all threads, and the resampling copy that makes
// a thumbnail from a screen-sized image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "image/image_pyramid.h"

namespace vx {
namespace {

// Fills level 0 with a byte pattern straight into the tiles (valid values for every type).
void FillLevelZero(ImagePyramid& p) {
  const int64_t rowBytes = int64_t{kPyramidTileWidth} * p.BytesPerPixel();
  for (int32_t t = p.FirstTile(0); t <= p.LastTile(0); ++t) {
    for (int32_t row = 0; row < p.TileAt(t).rows; ++row) {
      auto* bytes = static_cast<uint8_t*>(p.TileRow(t, row));
      if (p.PixelType() == kPixelFloat) {
        auto* f = reinterpret_cast<float*>(bytes);
        // k / 97 with k in 0..96 stays below 1: row 3, i = 14 gives (98 + 3) % 97 = 4, so 0.041.
        for (int64_t i = 0; i < rowBytes / 4; ++i) f[i] = static_cast<float>((i * 7 + row) % 97) / 97.0f;
      } else if (p.PixelType() == kPixel16) {
        auto* w = reinterpret_cast<uint16_t*>(bytes);
        // The remainder lies in 0..32768, so 32768 is the largest sample written; i = 251 in row 0
        // gives 32881 % 32769 = 112.
        for (int64_t i = 0; i < rowBytes / 2; ++i) w[i] = static_cast<uint16_t>((i * 131 + row * 7) % 32769);
      } else {
        for (int64_t i = 0; i < rowBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + row);
      }
    }
  }
}

// The level runner of the render driver in miniature: the area cut into 128 x 128 jobs, taken
// by `threads` workers.
LevelJobRunner ThreadedRunner(int threads) {
  return [threads](ImagePyramid& p, int level, const Rect& area) {
    // Rounds up, so a strip narrower than a job still gets one: 300 columns make (300 + 127) / 128
    // = 3.
    const int32_t columns = (area.Width() + kLevelJobSize - 1) / kLevelJobSize;
    const int32_t rows = (area.Height() + kLevelJobSize - 1) / kLevelJobSize;
    const int32_t jobs = columns * rows;
    std::atomic<int32_t> next{0};
    const auto work = [&] {
      // Taking a number and advancing the counter is one atomic step, so no two workers build the
      // same job; a worker stops at its first number past the end.
      for (int32_t j = next++; j < jobs; j = next++) {
        const int32_t top = area.top + kLevelJobSize * (j / columns);
        const int32_t left = area.left + kLevelJobSize * (j % columns);
        // Jobs at the right and bottom keep their full size and may reach past the area: with 300
        // columns the third spans 256 to 384.
        BuildLevelRect(p, level, {top, left, top + kLevelJobSize, left + kLevelJobSize});
      }
    };
    std::vector<std::thread> pool;
    // At least one worker even if the thread count is 0, which hardware_concurrency() may return,
    // and no more than there are jobs.
    const int n = std::max(1, std::min(threads, jobs));
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    // The workers hold references to this call's locals, so they must end before it returns; the
    // area is then complete too.
    for (std::thread& t : pool) t.join();
  };
}

void BM_BuildLevels(benchmark::State& state) {
  const auto type = static_cast<int32_t>(state.range(0));
  const int threads = state.range(1) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                          : static_cast<int>(state.range(1));
  constexpr int32_t kSide = 8192;
  ImagePyramid p;
  if (!p.Create(kSide, kSide, type)) {
    state.SkipWithError("out of memory");
    return;
  }
  FillLevelZero(p);
  const LevelJobRunner run = ThreadedRunner(threads);
  for (auto _ : state) {
    BuildLevels(p, run);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  // Counts level 0 pixels only: 8192 x 8192 is 67.1 MP per iteration.
  state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}
// Timed by the wall clock, since the default CPU time covers the main thread alone and would miss
// the workers.
BENCHMARK(BM_BuildLevels)
    ->ArgNames({"type", "threads"})
    ->ArgsProduct({{kPixel8, kPixel16, kPixelFloat}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CopyIntoThumbnail(benchmark::State& state) {
  ImagePyramid source, thumbnail;
  if (!source.Create(3840, 2160, kPixel8) || !thumbnail.Create(128, 128, kPixel8)) {
    state.SkipWithError("out of memory");
    return;
  }
  FillLevelZero(source);
  BuildLevels(source, ThreadedRunner(static_cast<int>(std::thread::hardware_concurrency())));
  for (auto _ : state) {
    source.CopyInto(thumbnail);
    benchmark::ClobberMemory();
  }
  // Counts pixels of the thumbnail, 16384 per copy, not of the source.
  state.counters["px/s"] = benchmark::Counter(128.0 * 128.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyIntoThumbnail)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
