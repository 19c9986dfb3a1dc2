// Parameters from --set and from action files, resolved through the filter's terminology,
// and action files written from a recorded descriptor.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "params/terminology.h"
#include "scripting.h"

namespace vx::app {
namespace {

const Terminology& Terms() { return ScriptingTerminology(); }

// Int and Glue build the items a descriptor is expected to hold, so a test can compare a whole
// descriptor at once instead of picking out fields.
DescriptorItem Int(const char* key, int32_t v) { return {KeyCode(key), typeInteger, false, v}; }
// The value of a glue item is the mode's four-character code packed into an integer, not the
// mode's number: "GL62" is stored as KeyCode("GL62").
DescriptorItem Glue(const char* code) {
  return {KeyCode("GLUE"), KeyCode("GLty"), true, static_cast<int32_t>(KeyCode(code))};
}

// A key may be given as its four characters or as its name, where case does not matter and spaces,
// hyphens and underscores are interchangeable. The settings of a case go into one descriptor in
// turn, as repeated --set options would.
TEST(ApplySetting, KeysNamesColoursAndGlue) {
  struct Case {
    std::vector<std::string> settings;
    Descriptor expected;
  };
  // A hex colour fills three neighbouring keys: #e3dc1b gives 0xe3 to 0001, 0xdc to 0002 and 0x1b
  // to 0003. A glue mode is accepted as label, number or code, and a one-digit number is padded,
  // so 7 becomes GL07. When density is set twice the later 3 replaces the 1 in the first position,
  // ahead of brightness.
  const Case cases[] = {
      {{"0008=80"}, {Int("0008", 80)}},
      {{"density=80"}, {Int("0008", 80)}},
      {{"random seed=67676767"}, {Int("0019", 67676767)}},
      {{"Random-Seed=-4"}, {Int("0019", -4)}},
      {{"color-a1-red=255"}, {Int("0001", 255)}},
      {{"color A1=#e3dc1b"}, {Int("0001", 0xe3), Int("0002", 0xdc), Int("0003", 0x1b)}},
      {{"color_B2=#000102"}, {Int("0021", 0), Int("0022", 1), Int("0023", 2)}},
      {{"glue=screendim"}, {Glue("GL62")}},
      {{"glue=harsh diff"}, {Glue("GL26")}},
      {{"glue=62"}, {Glue("GL62")}},
      {{"glue=7"}, {Glue("GL07")}},
      {{"GLUE=GL69"}, {Glue("GL69")}},
      {{"density=1", "brightness=2", "density=3"}, {Int("0008", 3), Int("0009", 2)}},
  };
  for (const Case& c : cases) {
    Descriptor d;
    // An empty string means success; anything else is the error text, which the assertion then
    // prints.
    for (const std::string& s : c.settings) ASSERT_EQ(ApplySetting(Terms(), s, d), "") << s;
    EXPECT_EQ(d, c.expected) << c.settings[0];
  }
}

// Reasons are matched as substrings, so some cases spell out the whole message and others only the
// part that matters.
TEST(ApplySetting, BadSettingsNameTheKeyAndTheReason) {
  struct Case {
    std::string setting, reason;
  };
  // The number cases cover text, nothing at all, a fraction and a value beyond 32 bits. A single
  // component such as "color A1 red" takes a number, so a hex colour is refused there, while the
  // whole colour needs the # and six digits. Glue numbers 0 and 70 are refused, although 69 is a
  // valid mode in the test above.
  const Case cases[] = {
      {"sparkle=3", "--set sparkle: unknown parameter"},
      {"0016=3", "--set 0016: unknown parameter"},
      {"density=lots", "--set density: 'lots' is not a whole number"},
      {"density=", "--set density: '' is not a whole number"},
      {"density=3.5", "not a whole number"},
      {"density=99999999999", "not a whole number"},
      {"color A1=#e3dc1", "--set color A1: '#e3dc1' is not a colour #rrggbb"},
      {"color A1=e3dc1b", "not a colour"},
      {"color A1 red=#e3dc1b", "not a whole number"},
      {"glue=70", "--set glue: '70' is not"},
      {"glue=0", "is not"},
      {"glue=sparkly", "is not"},
  };
  for (const Case& c : cases) {
    Descriptor d;
    const std::string why = ApplySetting(Terms(), c.setting, d);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.setting << ": " << why;
    // A refused setting must leave nothing behind in the descriptor.
    EXPECT_TRUE(d.empty()) << c.setting;
  }
}

// Gives each test its own folder, named after the process and the test, so that test processes
// running side by side do not overwrite each other's files.
class ActionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vx-actions-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // caller hands the path to the reader.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

// Writes a descriptor as text, saves it and reads it back. The input holds a negative number and a
// repeated key; on reading, the later glue value takes the earlier one's place, before 0019.
TEST_F(ActionFiles, RecordedTextPlaysBackTheSameDescriptor) {
  const Descriptor recorded{Int("0001", 227), Int("0008", 80), Glue("GL62"), Int("0019", -9),
                            Glue("<NO>")};
  const std::string text = ActionFileText(Terms(), recorded);
  // Names and labels are written for people who read or edit the file; a bare key such as 0008
  // would not tell them what it sets.
  EXPECT_NE(text.find("\"name\": \"density\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"label\": \"screendim\""), std::string::npos) << text;
  const std::string path = (dir_ / "actions.json").string();
  ASSERT_EQ(WriteTextFile(path, text), "");
  Descriptor played;
  ASSERT_EQ(ReadActionFile(Terms(), path, played), "");
  // The two glue entries share one key: the later one stands.
  EXPECT_EQ(played, (Descriptor{Int("0001", 227), Int("0008", 80), Glue("<NO>"), Int("0019", -9)}));
}

// An entry may be identified by name, by key or by both, as long as they agree. The glue value is
// given by its label here: "starbright" resolves to GL63.
TEST_F(ActionFiles, HandWrittenFilesByNameOrKey) {
  const std::string path = Write("a.json", R"({"parameters": [
      {"name": "density", "type": "long", "value": 80},
      {"key": "GLUE", "type": "GLty", "value": "starbright"},
      {"key": "0009", "name": "brightness", "type": "long", "value": 40}]})");
  Descriptor d;
  ASSERT_EQ(ReadActionFile(Terms(), path, d), "");
  EXPECT_EQ(d, (Descriptor{Int("0008", 80), Glue("GL63"), Int("0009", 40)}));
}

TEST_F(ActionFiles, BadFilesGiveTheReason) {
  struct Case {
    std::string text, reason;
  };
  // Integer limits are tested from both sides of the parser's own types: 2147483648 is one more
  // than a signed 32-bit value holds, and 18446744073709551615 is the largest unsigned 64-bit
  // value, which a careless cast would turn into -1. Entries are counted from 1 in messages, so a
  // fault in the second one is reported as parameter 2.
  const Case cases[] = {
      {"{\"parameters\": [", "not valid JSON"},
      {"[1, 2]", "not an action file"},
      {R"({"parameters": {"density": 3}})", "not an action file"},
      {R"({"parameters": [3]})", "parameter 1: not an object"},
      {R"({"parameters": [{"key": "ZZZZ", "type": "long", "value": 1}]})", "unknown key 'ZZZZ'"},
      {R"({"parameters": [{"name": "sparkle", "type": "long", "value": 1}]})", "unknown name 'sparkle'"},
      {R"({"parameters": [{"type": "long", "value": 1}]})", "needs a \"key\" or a \"name\""},
      {R"({"parameters": [{"key": "0008", "value": 1}]})", "needs a \"type\""},
      {R"({"parameters": [{"key": "0008", "type": "GLty", "value": 1}]})", "type 'GLty' should be 'long'"},
      {R"({"parameters": [{"key": "0008", "type": "long", "value": "80"}]})", "not a whole number"},
      {R"({"parameters": [{"key": "0008", "type": "long", "value": 8.5}]})", "not a whole number"},
      {R"({"parameters": [{"key": "0008", "type": "long"}]})", "needs a \"value\""},
      {R"({"parameters": [{"key": "0008", "type": "long", "value": 2147483648}]})", "not a whole number"},
      {R"({"parameters": [{"key": "0008", "type": "long", "value": 18446744073709551615}]})",
       "not a whole number"},
      {R"({"parameters": [{"key": "GLUE", "type": "GLty", "value": 62}]})", "\"value\" is not"},
      {R"({"parameters": [{"key": "0008", "name": "brightness", "type": "long", "value": 1}]})", "do not match"},
      {R"({"parameters": [{"name": "density", "type": "long", "value": 1}, {"key": 8}]})", "parameter 2"},
      // Numbers no double holds stop the parser anywhere in the file, not only in a value.
      {R"({"parameters": [{"key": "0008", "type": "long", "value": 1e400}]})", "not a readable action file"},
      {R"({"version": -1e400, "parameters": []})", "number overflow"},
      {R"({"parameters": [{"key": "0008", "type": "long", "value": 1, "x": [2e999]}]})", "number overflow"},
  };
  for (const Case& c : cases) {
    Descriptor d;
    const std::string why = ReadActionFile(Terms(), Write("bad.json", c.text), d);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << "\n" << why;
    // This also holds when a valid entry comes before the bad one: density=1 must not be kept once
    // parameter 2 fails.
    EXPECT_TRUE(d.empty()) << c.text;
  }
}

// Only a regular file of modest size is read: nothing waits on a FIFO or reads a device forever.
TEST_F(ActionFiles, OnlyRegularFilesOfModestSize) {
  // Nobody opens the other end of this pipe, so a reader that simply opened it would block and the
  // test would hang.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The text is valid JSON followed by 1048576 spaces, 1048594 bytes in total, so its size is the
  // one reason to refuse it.
  const std::string large = Write("large.json", "{\"parameters\": []}" + std::string(size_t{1} << 20, ' '));
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {(dir_ / "missing.json").string(), "cannot open: No such file"},
      {dir_.string(), "cannot open: it is a folder"},
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {large, "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    Descriptor d;
    const std::string why = ReadActionFile(Terms(), c.path, d);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    EXPECT_TRUE(d.empty()) << c.path;
  }
}

}  // namespace
}  // namespace vx::app
