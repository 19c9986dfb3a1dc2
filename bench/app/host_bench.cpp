// What the host program itself costs on a 3840 x 2160 picture: tile delivery and write-back
// driven by a filter that only asks for its tiles, the same through 16-bit and 32-bit images,
// and a whole in-process run of the real filter module for comparison.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "filter_host.h"
#include "module_loader.h"

namespace {

using namespace vx::app;

constexpr int32_t kWidth = 3840, kHeight = 2160, kTile = 128;

// Asks for every 128 x 128 tile of the filter rectangle in turn, in and out, and writes each
// output buffer once, as a filter that renders the whole image does.
extern "C" void TileOnlyMain(int16_t selector, void* record, intptr_t*, int16_t* result) {
  if (selector != filterSelectorStart) return;
  auto& r = *static_cast<FilterRecord*>(record);
  BigDocumentStruct& big = *r.bigDocumentData;
  r.inLoPlane = r.outLoPlane = 0;
  r.inHiPlane = r.outHiPlane = static_cast<int16_t>(r.planes - 1);
  for (int32_t top = 0; top < kHeight; top += kTile) {
    for (int32_t left = 0; left < kWidth; left += kTile) {
      big.inRect32 = big.outRect32 = {top, left, std::min(top + kTile, kHeight), std::min(left + kTile, kWidth)};
      if (OSErr e = r.advanceState(); e != noErr) {
        *result = e;
        return;
      }
      auto* out = static_cast<uint8_t*>(r.outData);
      out[0] ^= 1;
    }
  }
  big.inRect32 = big.outRect32 = {0, 0, 0, 0};
}

void DriverOnly(benchmark::State& state) {
  Image image;
  AllocateImage(image, kWidth, kHeight, 3, static_cast<int32_t>(state.range(0)));
  FilterHost host(FilterModule{TileOnlyMain, nullptr});
  for (auto _ : state) {
    const RunReport report = host.Run(image, RunOptions{});
    benchmark::DoNotOptimize(report.advanceCalls);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.bytes.size()));
}
BENCHMARK(DriverOnly)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void WholeRun(benchmark::State& state) {
  LoadedModule module;
  std::string why = "not found";
  for (const std::string& path : DefaultModulePaths()) {
    if (std::filesystem::exists(path) && (why = LoadModule(path, module)).empty()) break;
  }
  if (!why.empty()) {
    state.SkipWithError(("filter module: " + why).c_str());
    return;
  }
  const std::string stateDir = (std::filesystem::temp_directory_path() / "vx-bench-state").string();
  std::filesystem::create_directories(stateDir);
  setenv("VELLASTRIX_STATE_DIR", stateDir.c_str(), 1);
  FilterHost host(module.entry);
  Image image = MakeCanvas(kWidth, kHeight, 0, 0, 0);
  for (auto _ : state) {
    RunOptions options;
    options.play = Descriptor{};  // factory settings
    options.playInfo = plugInDialogSilent;
    const RunReport report = host.Run(image, options);
    if (report.result != noErr) state.SkipWithError("the filter failed");
  }
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
