#pragma once

// Whole-program runs for the benchmarks: the vellastrix program of this build (VX_VELLASTRIX)
// started with arguments, its output discarded, in a work folder of the benchmark's own with
// a state folder inside it.

#include <cstdint>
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

namespace vx::bench {

// The folder `name`-PID in VX_BENCH_FOLDER (default the temporary folder), made on first use;
// VELLASTRIX_STATE_DIR points into it.
inline const std::filesystem::path& WorkFolder(const std::string& name) {
  static const std::filesystem::path folder = [&name] {
    const char* given = std::getenv("VX_BENCH_FOLDER");
    const std::filesystem::path base = given != nullptr && *given != '\0' ? std::filesystem::path(given)
                                                                          : std::filesystem::temp_directory_path();
    const std::filesystem::path f = base / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(f / "state");
    setenv("VELLASTRIX_STATE_DIR", (f / "state").c_str(), 1);
    return f;
  }();
  return folder;
}

// Runs the program with `args`; its peak resident set in bytes (from wait4), or -1 when it
// could not start or failed.
inline int64_t RunProgram(std::vector<std::string> args) {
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

}  // namespace vx::bench
