// The whole vellastrix program as a user runs it: a 3840 x 2160 canvas at factory settings
// written as TIFF (deflate, the default, and uncompressed) at several thread counts, the
// start-up of --version, and the TIFF writer alone on the same picture. Wall time, real
// time per run; other work on the machine only adds to it, so compare minima of repetitions.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image.h"
#include "image_io.h"
#include "program_runs.h"

namespace {

using namespace vx::app;

const std::filesystem::path& WorkFolder() { return vx::bench::WorkFolder("vx-program-bench"); }

// Runs the program with `args`, its output discarded; false when it fails.
bool RunProgram(const std::vector<std::string>& args) { return vx::bench::RunProgram(args) >= 0; }

// Arguments: threads, and 1 for deflate or 0 for uncompressed.
void BM_Program4kToTiff(benchmark::State& state) {
  const std::string output = (WorkFolder() / "out.tif").string();
  std::vector<std::string> args = {"apply", "--canvas", "3840x2160", output, "--set", "random seed=67676767",
                                   "--quiet", "--threads", std::to_string(state.range(0))};
  if (state.range(1) == 0) args.insert(args.end(), {"--compression", "none"});
  for (auto _ : state) {
    if (!RunProgram(args)) state.SkipWithError("the program failed");
  }
  state.SetLabel(state.range(1) != 0 ? "deflate" : "none");
}
BENCHMARK(BM_Program4kToTiff)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ProgramVersion(benchmark::State& state) {
  WorkFolder();
  for (auto _ : state) {
    if (!RunProgram({"--version"})) state.SkipWithError("the program failed");
  }
}
BENCHMARK(BM_ProgramVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The outputs the writers are timed on: the format's name and its --compression.
struct Output {
  const char* extension;
  const char* compression;  // null: the format's default
};
constexpr Output kOutputs[] = {{"tif", nullptr}, {"tif", "none"}, {"png", nullptr}, {"exr", nullptr},
                               {"webp", nullptr}, {"jpg", nullptr}};

// Each writer alone on a rendered 4K picture: threads, and the output (an index of kOutputs).
void BM_Write4k(benchmark::State& state) {
  const std::filesystem::path picture = WorkFolder() / "picture.tif";
  static Image image;
  if (image.bytes.empty()) {
    if (!RunProgram({"apply", "--canvas", "3840x2160", picture.string(), "--set", "random seed=67676767", "--quiet"}) ||
        !ReadImage(picture.string(), image).empty()) {
      state.SkipWithError("no picture");
      return;
    }
    image.metadata = {};  // a TIFF's tags read back as an EXIF block, which the module would write
  }
  const Output& out = kOutputs[state.range(1)];
  WriteOptions options;
  options.threads = static_cast<int>(state.range(0));
  if (out.compression != nullptr) options.compression = out.compression;
  const std::string output = (WorkFolder() / (std::string("written.") + out.extension)).string();
  for (auto _ : state) {
    if (!WriteImage(output, image, options).empty()) state.SkipWithError("the write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.bytes.size()));
  state.SetLabel(std::string(out.extension) + (out.compression != nullptr ? std::string(" ") + out.compression : ""));
}
BENCHMARK(BM_Write4k)->ArgsProduct({{1, 2, 4, 8, 15}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
