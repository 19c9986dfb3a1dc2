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

class Abort : public ProgramTest {
 protected:
  // Runs the program with `command` (its words after the program, writing files named big...),
  // interrupts it once its progress shows, and returns what it said on standard error.
  std::string Interrupt(std::vector<std::string> command);
};

TEST_F(Abort, InterruptStopsTheRunAndWritesNothing) {
  const std::string said = Interrupt({"apply", "--canvas", "6000x6000", Path("big.png"), "--threads", "1", "--progress"});
  EXPECT_NE(said.find("-128"), std::string::npos) << said;
}

TEST_F(Abort, InterruptStopsASkyAndWritesNothing) {
  const std::string said =
      Interrupt({"sky", Path("big-{face}.png"), "--projection", "cube", "--size", "2000", "--threads", "1", "--progress"});
  EXPECT_NE(said.find("the sky was cancelled"), std::string::npos) << said;
}

std::string Abort::Interrupt(std::vector<std::string> command) {
  const std::string out = Path("big.png");
  const std::string state = "VELLASTRIX_STATE_DIR=" + Path("state");
  std::vector<std::string> args = {VX_VELLASTRIX};
  args.insert(args.end(), command.begin(), command.end());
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
  EXPECT_EQ(posix_spawn(&pid, VX_VELLASTRIX, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // One thread takes many seconds for 36 megapixels; interrupt it once it is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Slurp(progress).find('%') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(std::filesystem::exists(out));
  for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    EXPECT_EQ(entry.path().filename().string().find("big"), std::string::npos) << entry.path();
  }
  return Slurp(progress);
}

}  // namespace
}  // namespace vx::test
