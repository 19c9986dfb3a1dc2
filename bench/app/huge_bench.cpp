// Huge canvases to TIFF as a user runs them: the whole program on a canvas at factory settings,
// 8 bits, deflate, written band by band as it renders (BigTIFF past 4 GiB of samples). Reports
// the wall time per pixel and the peak memory of the program (its largest resident set, from
// wait4), at 4K, 16384 x 16384 and, with VX_BENCH_HUGE=1, 65536 x 65536 (about 10 minutes on 15
// processors; its file, a few gigabytes, is removed after each run).
//
// VX_BENCH_FOLDER names the folder the files are written in (default the temporary folder);
// give one with room for the largest.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    const char* given = std::getenv("VX_BENCH_FOLDER");
    const std::filesystem::path base = given != nullptr && *given != '\0' ? std::filesystem::path(given)
                                                                          : std::filesystem::temp_directory_path();
    const std::filesystem::path f = base / ("vx-huge-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f / "state");
    setenv("VELLASTRIX_STATE_DIR", (f / "state").c_str(), 1);
    return f;
  }();
  return folder;
}

// Runs the program; its peak resident set in bytes, or -1 when it failed.
int64_t RunProgram(std::vector<std::string> args) {
  args.insert(args.begin(), VX_VELLASTRIX);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return int64_t{usage.ru_maxrss} * 1024;
}

// Arguments: width and height.
void BM_CanvasToTiff(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  const std::filesystem::path output = WorkFolder() / "huge.tif";
  const std::vector<std::string> args = {"apply", "--canvas", std::to_string(w) + "x" + std::to_string(h),
                                         output.string(), "--set", "random seed=67676767", "--quiet"};
  int64_t peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t rss = RunProgram(args);
    const auto end = std::chrono::steady_clock::now();
    std::filesystem::remove(output);
    if (rss < 0) {
      state.SkipWithError("the program failed");
      break;
    }
    peak = std::max(peak, rss);
    seconds += std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_pixel"] = runs > 0 ? seconds / runs * 1e9 / static_cast<double>(w * h) : 0;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_CanvasToTiff)
    ->Args({3840, 2160})
    ->Args({16384, 16384})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

// The 65536 x 65536 run only when asked for.
const bool kHugeRegistered = [] {
  const char* huge = std::getenv("VX_BENCH_HUGE");
  if (huge != nullptr && std::string(huge) == "1") {
    benchmark::RegisterBenchmark("BM_CanvasToTiffHuge", BM_CanvasToTiff)->Args({65536, 65536})->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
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
