// Scripting end to end: parameters from --set and action files reach the filter, a recorded
// run plays back to the same picture, a plain run repeats the last filter, and bad
// parameters are refused before anything is rendered.

#include "image_io.h"
#include "run_program.h"

namespace vx::test {
namespace {

class Scripting : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (Run({"--help"}).out.find("Parameters (key, name)") == std::string::npos) {
      GTEST_SKIP() << "the filter module publishes no scripting terminology yet";
    }
  }
  // Renders onto a small canvas with the given extra arguments; the picture's bytes.
  std::string Render(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{"apply", "--canvas", "240x160:#203040", name, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit, 0) << name << ": " << r.err;
    return Slurp(Path(name));
  }
};

TEST_F(Scripting, RecordedRunPlaysBackToTheSamePicture) {
  // Descriptors carry colour channels as 0..255, so every colour is given whole here: a
  // factory channel such as 0xE3E3 would come back as 0xE300.
  const std::string first = Render(
      "first.png", {"--set", "density=80", "--set", "glue=screendim", "--set", "color A1=#e3dc1b",
                    "--set", "color A2=#102030", "--set", "color B1=#405060", "--set",
                    "color B2=#a0b0c0", "--record", "run.json"});
  const std::string recorded = Slurp(Path("run.json"));
  EXPECT_NE(recorded.find("\"density\""), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("\"GL62\""), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("\"value\": 227"), std::string::npos) << recorded;
  // Another run in between changes the cached settings; playing must not depend on them.
  Render("other.png", {"--set", "density=10"});
  const std::string played = Render("played.png", {"--play", "run.json", "--record", "again.json"});
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == played) << "the played run differs from the recorded one";
  EXPECT_EQ(Slurp(Path("again.json")), recorded);
}

TEST_F(Scripting, PlayingARecordingIsStableWithFactoryColours) {
  Render("first.png", {"--set", "density=70", "--record", "one.json"});
  const std::string second = Render("second.png", {"--play", "one.json", "--record", "two.json"});
  const std::string third = Render("third.png", {"--play", "two.json"});
  EXPECT_EQ(Slurp(Path("one.json")), Slurp(Path("two.json")));
  EXPECT_TRUE(second == third) << "the same recording gave two pictures";
}

TEST_F(Scripting, KeyAndNameGiveTheSamePictureAndTheValueActs) {
  const std::string byName = Render("name.png", {"--set", "density=80"});
  const std::string byKey = Render("key.png", {"--set", "0008=80"});
  const std::string other = Render("other.png", {"--set", "density=5"});
  EXPECT_TRUE(byName == byKey) << "key and name gave different pictures";
  EXPECT_TRUE(byName != other) << "density made no difference";
}

TEST_F(Scripting, PlainRunRepeatsTheLastFilter) {
  const std::string set = Render("set.png", {"--set", "density=90", "--set", "random seed=5"});
  const std::string repeat = Render("repeat.png", {});
  EXPECT_TRUE(set == repeat) << "the plain run did not repeat the last settings";
}

// A mask that selects nothing leaves the filter unrun, so there is nothing to record: the
// run fails and OUTPUT is not written.
TEST_F(Scripting, RecordingWithoutARunWritesNoOutput) {
  app::Image mask;
  ASSERT_EQ(app::AllocateImage(mask, 64, 64, 1, 8), "");
  ASSERT_EQ(app::WriteImage(Path("blank.png"), mask), "");
  const ProgramResult r = Run({"apply", "--canvas", "64x64", "out.png", "--mask", "blank.png",
                               "--record", "rec.json", "--quiet"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("rec.json"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  EXPECT_FALSE(std::filesystem::exists(Path("rec.json")));
}

TEST_F(Scripting, BadParametersAreRefusedBeforeRendering) {
  std::ofstream(Path("broken.json")) << "{\"parameters\": [";
  std::ofstream(Path("typed.json")) << R"({"parameters": [{"key": "0008", "type": "long", "value": "80"}]})";
  struct Case {
    std::vector<std::string> extra;
    std::string named;
  };
  const Case cases[] = {
      {{"--set", "sparkle=3"}, "sparkle"},
      {{"--set", "density=much"}, "density"},
      {{"--set", "color A1=#e3dc1"}, "color A1"},
      {{"--set", "glue=99"}, "glue"},
      {{"--set", "density"}, "--set"},
      {{"--play", "broken.json"}, "broken.json"},
      {{"--play", "typed.json"}, "typed.json"},
      {{"--play", "absent.json"}, "absent.json"},
      {{"--record", "nowhere/rec.json"}, "nowhere/rec.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"apply", "--canvas", "64x64", "out.png"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit, 2) << c.named << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png"))) << c.named;
  }
}

}  // namespace
}  // namespace vx::test
