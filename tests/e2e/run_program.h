#pragma once

// Runs the real vellastrix program in a fresh temporary folder that also serves as its state
// folder (VELLASTRIX_STATE_DIR), and reads back what it printed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vx::test {

// Whether the program runs under a sanitizer; they reserve terabytes of address space, so they
// cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct ProgramResult {
  int exit = -1;
  std::string out, err;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    dir_ = std::filesystem::temp_directory_path() / ("vx-e2e-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "state");
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Without a display: a --dialog run must never open a window on the tester's desktop.
  ProgramResult Run(const std::vector<std::string>& args) const {
    return RunWithPrefix("env -u DISPLAY ", args);
  }

  // The same with `prefix` (environment settings, or an env command) before the program.
  ProgramResult RunWithPrefix(const std::string& prefix, const std::vector<std::string>& args) const {
    std::string command = "cd '" + dir_.string() + "' && " + prefix + "VELLASTRIX_STATE_DIR='" +
                          (dir_ / "state").string() + "' '" + program_ + "'";
    for (const std::string& a : args) {
      std::string quoted;
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " '" + quoted + "'";
    }
    command += " >'" + Path("stdout.txt") + "' 2>'" + Path("stderr.txt") + "'";
    ProgramResult r;
    const int status = std::system(command.c_str());
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(Path("stdout.txt"));
    r.err = Slurp(Path("stderr.txt"));
    return r;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::string program_ = VX_VELLASTRIX;  // the program Run starts
};

}  // namespace vx::test
