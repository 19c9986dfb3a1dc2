// The host program's dialog options: where the dialog can show, and the dialog script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "run_program.h"

namespace vx::test {
namespace {

class DialogHost : public ProgramTest {};

TEST_F(DialogHost, DialogWithoutADisplayOrWithAnUnreadableScriptFailsInOneLine) {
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
  };
  for (const Case& c : cases) {
    const ProgramResult r = RunWithPrefix(c.prefix, c.args);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& word : c.named) EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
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
