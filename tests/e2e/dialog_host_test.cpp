// The host program's dialog options: where the dialog can show, and the dialog script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "run_program.h"

namespace vx::test {
namespace {

class DialogHost : public ProgramTest {};

// A script is read as action files are: a regular file of at most 1 MiB (/dev/zero took 2.1 GB,
// a FIFO hung the run, a folder was an empty script).
TEST_F(DialogHost, DialogWithoutADisplayOrWithAnUnreadableScriptFailsInOneLine) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::ofstream(Path("large.txt")) << std::string((1 << 20) + 1, '#');
  struct Case {
    std::string prefix;
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the one line must mention
  };
  const Case cases[] = {
      {"env -u DISPLAY ", {"apply", "--canvas", "40x30", "out.png", "--dialog"}, {"--dialog", "--ui-script"}},
      {"DISPLAY=:9999 ", {"apply", "--canvas", "40x30", "out.png", "--dialog"}, {"--dialog"}},
      {"", {"apply", "--canvas", "40x30", "out.png", "--ui-script", "nothere.txt"}, {"nothere.txt"}},
      {"", {"apply", "--canvas", "40x30", "out.png", "--ui-script"}, {"--ui-script"}},
      {"", {"apply", "--canvas", "40x30", "out.png", "--ui-script", "/dev/zero"}, {"/dev/zero", "not a regular file"}},
      {"timeout 20 env ", {"apply", "--canvas", "40x30", "out.png", "--ui-script", "fifo"}, {"fifo: cannot open: not a regular file"}},
      {"", {"apply", "--canvas", "40x30", "out.png", "--ui-script", "folder"}, {"folder: cannot open: it is a folder"}},
      {"", {"apply", "--canvas", "40x30", "out.png", "--ui-script", "large.txt"}, {"larger than 1 MiB: not a dialog script"}},
  };
  for (const Case& c : cases) {
    const ProgramResult r = RunWithPrefix(c.prefix, c.args);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& word : c.named) EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
}

// A screenshot is written as every other output: through links, which stay, into a device in
// place; a device that fails the write is named in the error and stays (a device node was
// deleted, an existing file truncated and deleted).
TEST_F(DialogHost, ScreenshotsGoWhereTheirNamesLead) {
  std::ofstream(Path("real.png")) << "old";
  std::filesystem::create_symlink("real.png", Path("link.png"));
  if (mknod(Path("full.png").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no device nodes here";
  std::ofstream(Path("script.txt")) << "screenshot link.png\nscreenshot full.png\nclick 3\n";
  const ProgramResult r = Run({"apply", "--canvas", "40x30", "out.png", "--ui-script", "script.txt"});
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_NE(r.err.find("script.txt:2: screenshot: cannot write full.png: No space left on device"), std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(Path("real.png")).substr(1, 3), "PNG");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.png")));
  EXPECT_TRUE(std::filesystem::is_character_file(Path("full.png")));
}

// With --host-colour-picker the colour buttons ask the host, whose picker takes its answer from
// the same script. A cancelled host picker hands back the colour it was given, which the filter
// takes as chosen (its low bytes become 0, so the picture changes a little); the filter's own
// chooser, cancelled, changes nothing.
TEST_F(DialogHost, HostColourPickerAnswersFromTheScript) {
  auto run = [&](const std::string& script, const std::string& output, bool hostPicker) {
    std::filesystem::remove_all(Path("state"));
    std::filesystem::create_directories(Path("state"));
    std::ofstream(Path("script.txt")) << script;
    std::vector<std::string> args{"apply", "--canvas", "240x160:#203040", output, "--quiet",
                                  "--ui-script", "script.txt", "--record", "run.json"};
    if (hostPicker) args.push_back("--host-colour-picker");
    return Run(args);
  };
  auto recorded = [&](const std::string& name) {
    const std::string text = Slurp(Path("run.json"));
    std::smatch m;
    return std::regex_search(text, m, std::regex("\"name\": \"" + name + "\"[^}]*\"value\": (-?[0-9]+)"))
               ? std::stol(m[1])
               : -1;
  };
  ASSERT_EQ(run("click 3\n", "plain.png", false).exit, 0);
  ProgramResult r = run("answer-colour 255 0 128\nclick 8\nclick 3\n", "chosen.png", true);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(recorded("color A2 red"), 255);
  EXPECT_EQ(recorded("color A2 green"), 0);
  EXPECT_EQ(recorded("color A2 blue"), 128);
  ASSERT_EQ(run("answer-colour cancel\nclick 8\nclick 3\n", "host-cancel.png", true).exit, 0);
  ASSERT_EQ(run("answer-colour cancel\nclick 8\nclick 3\n", "own-cancel.png", false).exit, 0);
  EXPECT_NE(Slurp(Path("host-cancel.png")), Slurp(Path("plain.png")));
  EXPECT_EQ(Slurp(Path("own-cancel.png")), Slurp(Path("plain.png")));
  r = run("wait 10\nclick 8\nclick 3\n", "unanswered.png", true);
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("script.txt:2: a colour chooser opened with no answer-colour queued"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("unanswered.png")));
}

}  // namespace
}  // namespace vx::test
