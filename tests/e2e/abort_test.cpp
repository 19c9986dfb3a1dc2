// Ctrl-C during a run: the host's abort test fires, the filter stops with -128, the program
// exits with status 1 and leaves no output behind.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "run_program.h"

extern char** environ;

namespace vx::test {
namespace {

class Abort : public ProgramTest {};

TEST_F(Abort, InterruptStopsTheRunAndWritesNothing) {
  const std::string out = Path("big.png");
  const std::string state = "VELLASTRIX_STATE_DIR=" + Path("state");
  std::vector<std::string> args = {VX_VELLASTRIX, "apply", "--canvas", "6000x6000", out,
                                   "--threads", "1", "--progress"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  std::string stateEntry = state;
  env.push_back(stateEntry.data());
  env.push_back(nullptr);

  // The progress lines go to a file: the first says the render is under way.
  const std::string progress = Path("progress.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VX_VELLASTRIX, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // One thread takes many seconds for 36 megapixels; interrupt it once it is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Slurp(progress).find('%') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(std::filesystem::exists(out));
  for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    EXPECT_EQ(entry.path().filename().string().find("big"), std::string::npos) << entry.path();
  }
  EXPECT_NE(Slurp(progress).find("-128"), std::string::npos) << Slurp(progress);
}

}  // namespace
}  // namespace vx::test
