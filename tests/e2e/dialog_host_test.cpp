// The host program's dialog options: where the dialog can show, and the dialog script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

}  // namespace
}  // namespace vx::test
