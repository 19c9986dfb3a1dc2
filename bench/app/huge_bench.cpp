// Huge canvases and skies to TIFF and OpenEXR as a user runs them: the whole program at factory
// settings, written band by band as it renders (TIFF: 8 bits, deflate, BigTIFF past 4 GiB of
// samples; OpenEXR: float, zip). Reports the wall time per pixel and the peak memory of the
// program (its largest resident set, from wait4): canvases at 4K, 16384 x 16384 and, with
// VX_BENCH_HUGE=1, 65536 x 65536 (about 10 minutes on 15 processors); six 4096 cube faces as
// six TIFF files and, with VX_BENCH_HUGE=1, a 65536 x 32768 equirectangular panorama to TIFF.
// The files, up to a few gigabytes, are removed after each run.
//
// VX_BENCH_FOLDER names the folder the files are written in (default the temporary folder);
// give one with room for the largest.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

const std::filesystem::path& WorkFolder() { return vx::bench::WorkFolder("vx-huge-bench"); }
using vx::bench::RunProgram;

// The outputs, by the third argument.
constexpr const char* kOutputs[] = {"huge.tif", "huge.exr"};

// Runs the program with `args` as the benchmark's iterations, its files (`outputs` in the work
// folder) removed after each; the wall time per pixel of `pixels` and the peak memory.
void Measure(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& outputs,
             double pixels) {
  int64_t peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t rss = RunProgram(args);
    const auto end = std::chrono::steady_clock::now();
    for (const std::string& o : outputs) std::filesystem::remove(WorkFolder() / o);
    if (rss < 0) {
      state.SkipWithError("the program failed");
      break;
    }
    peak = std::max(peak, rss);
    seconds += std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_pixel"] = runs > 0 ? seconds / runs * 1e9 / pixels : 0;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

// Arguments: width, height and output.
void BM_Canvas(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  const char* output = kOutputs[state.range(2)];
  state.SetLabel(output);
  Measure(state,
          {"apply", "--canvas", std::to_string(w) + "x" + std::to_string(h), (WorkFolder() / output).string(), "--set",
           "random seed=67676767", "--quiet"},
          {output}, static_cast<double>(w * h));
}

// Argument 0: six cube faces of the second argument's side as six files; 1: an equirectangular
// panorama that wide (half as high).
void BM_SkyToTiff(benchmark::State& state) {
  const bool cube = state.range(0) == 0;
  const int64_t size = state.range(1);
  const std::string name = cube ? "face-{face}.tif" : "sky.tif";
  std::vector<std::string> outputs = {name};
  if (cube) {
    outputs.clear();
    for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"}) outputs.push_back(std::string("face-") + face + ".tif");
  }
  state.SetLabel(cube ? "six cube faces" : "equirect panorama");
  Measure(state,
          {"sky", "--projection", cube ? "cube" : "equirect", "--size", std::to_string(size),
           (WorkFolder() / name).string(), "--set", "random seed=67676767", "--quiet"},
          outputs, static_cast<double>(cube ? 6 * size * size : size * size / 2));
}
BENCHMARK(BM_SkyToTiff)->Args({0, 4096})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

BENCHMARK(BM_Canvas)
    ->Args({3840, 2160, 0})
    ->Args({16384, 16384, 0})
    ->Args({3840, 2160, 1})
    ->Args({16384, 16384, 1})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

// The 65536-wide runs only when asked for.
const bool kHugeRegistered = [] {
  const char* huge = std::getenv("VX_BENCH_HUGE");
  if (huge != nullptr && std::string(huge) == "1") {
    benchmark::RegisterBenchmark("BM_CanvasHuge", BM_Canvas)->Args({65536, 65536, 0})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_SkyToTiffHuge", BM_SkyToTiff)->Args({1, 65536})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
  }
  return true;
}();

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(WorkFolder(), ec);
  }
} cleanup;

}  // namespace
