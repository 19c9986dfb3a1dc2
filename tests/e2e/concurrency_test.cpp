// Runs that share one state folder at the same time: every state file stays one whole run's
// version, never a mix or a torn write.

#include <spawn.h>
#include <sys/wait.h>

#include <set>

#include "core/parameters.h"
#include "params/settings_codec.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "params/thumbnail.h"
#include "platform/os.h"
#include "run_program.h"

extern char** environ;

namespace vx::test {
namespace {

class SharedState : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(SharedState, EveryStateFileIsOneWholeRun) {
  const int runs = GetParam();
  const std::string state = Path("state");
  setenv("VELLASTRIX_STATE_DIR", state.c_str(), 1);
  std::vector<pid_t> children;
  std::set<int32_t> seeds;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < runs; ++i) {
      const int32_t seed = 1000 + round * 100 + i;
      seeds.insert(seed);
      const std::string out = Path("out" + std::to_string(i) + ".png");
      const std::string set = "random seed=" + std::to_string(seed);
      const char* argv[] = {VX_VELLASTRIX, "apply", "--canvas", "160x120", out.c_str(), "--quiet",
                            "--set", set.c_str(), "--set", "density=70", nullptr};
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, VX_VELLASTRIX, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    children.clear();

    // The cached settings are exactly one run's: its seed, and the rest of what it set.
    const std::string folder = os::StateFolder();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadFileHead(CachedSettingsPath(), 1 << 20, &bytes), 0);
    Settings cached;
    SetFactoryDefaults(cached);
    const ParsedSettings parsed = ParseSettings(bytes.data(), bytes.size(), cached);
    EXPECT_EQ(parsed.version, 50);
    EXPECT_EQ(bytes.size(), EncodeSettings(cached).size());
    EXPECT_TRUE(seeds.count(cached.randomSeed)) << cached.randomSeed;
    EXPECT_EQ(cached.density, 70);

    // The dot directory is whole, and nothing half-written is left in the folder.
    std::vector<uint8_t> directory;
    ASSERT_EQ(ReadFileHead(DotDirectoryPath(), 1 << 20, &directory), 0);
    EXPECT_EQ(directory.size(), kDotDirectoryBytes);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
  }
  unsetenv("VELLASTRIX_STATE_DIR");
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedState, ::testing::Values(2, 10));

}  // namespace
}  // namespace vx::test
