// The main dialog end to end: the real program runs the filter's dialog headless from a script
// of user actions, and what the dialog leaves in the parameters shows in the recorded
// descriptor, the written picture and the dialog's screenshots.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "image_io.h"
#include "run_program.h"

namespace vx::test {
namespace {

constexpr int kDensitySlider = 39;  // its rectangle: 129, 383, 264, 395
constexpr int kSliderLeft = 129;
constexpr int kSliderMidY = 389;

class Dialog : public ProgramTest {
 protected:
  // Runs the dialog over a small canvas with the script; the program's result.
  ProgramResult RunScript(const std::string& script, std::vector<std::string> extra = {},
                          const std::string& output = "out.png") {
    std::ofstream(Path("script.txt")) << script;
    std::vector<std::string> args{"apply", "--canvas", "240x160:#203040", output, "--quiet",
                                  "--ui-script", "script.txt", "--record", "run.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  // The recorded value of a parameter, by its name ("density"); -1 when absent.
  long Recorded(const std::string& name) {
    const std::string text = Slurp(Path("run.json"));
    const std::regex entry("\"name\": \"" + name + "\"[^}]*\"value\": (-?[0-9]+)");
    std::smatch m;
    return std::regex_search(text, m, entry) ? std::stol(m[1]) : -1;
  }
  std::string RecordedGlue() {
    const std::string text = Slurp(Path("run.json"));
    std::smatch m;
    return std::regex_search(text, m, std::regex("\"(GL[0-9][0-9])\"")) ? m[1].str() : "";
  }
  // The pixels of a rectangle of a screenshot.
  std::vector<uint8_t> Crop(const std::string& png, int left, int top, int right, int bottom) {
    app::Image image;
    EXPECT_EQ(app::ReadImage(Path(png), image), "") << png;
    std::vector<uint8_t> out;
    for (int y = top; y < bottom && y < image.height; ++y) {
      for (int x = left; x < right && x < image.width; ++x) {
        const uint8_t* p = &image.bytes[(static_cast<size_t>(y) * image.width + x) * image.channels];
        out.insert(out.end(), p, p + image.channels);
      }
    }
    return out;
  }
};

// Typed text reaches the parameter at the commit one second after the last keystroke: clamped
// to 0..100 and truncated. The field keeps the typing until the commit corrects a clamped one.
TEST_F(Dialog, TypedValuesReachTheParameter) {
  struct Case {
    const char* typed;
    long density;
    const char* fieldAfterCommit;
  };
  const Case cases[] = {
      {"150", 100, "100"}, {"abc", 0, "abc"}, {"43.7", 43, "43.7"}, {"-5", 0, "0"}, {"64", 64, "64"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string typed = c.typed;
    const ProgramResult r = RunScript("type 85 " + typed + "\nexpect text 85 " + typed +
                                      "\nwait 999\nexpect text 85 " + typed +
                                      "\nwait 1\nexpect text 85 " + c.fieldAfterCommit +
                                      "\nclick 3\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Recorded("density"), c.density);
  }
}

// The slider shows a typed 150 as 100 at once; the field keeps "150" until the commit, which
// corrects it to "100".
TEST_F(Dialog, TypedValueShowsAtOnceAndTheFieldIsCorrectedAtTheCommit) {
  ASSERT_EQ(RunScript("type 85 150\nscreenshot typed.png\nwait 999\nscreenshot before.png\n"
                      "wait 1\nscreenshot after.png\nclick 3\n").exit, 0);
  ASSERT_EQ(RunScript("drag 39 100\nwait 1\nscreenshot dragged.png\nclick 3\n").exit, 0);
  ASSERT_EQ(RunScript("type 85 100\nwait 1000\nscreenshot typed100.png\nclick 3\n").exit, 0);
  const auto slider = [&](const char* png) { return Crop(png, 129, 383, 264, 395); };
  const auto field = [&](const char* png) { return Crop(png, 268, 377, 300, 397); };
  EXPECT_EQ(slider("typed.png"), slider("dragged.png"));
  EXPECT_EQ(field("before.png"), field("typed.png"));
  EXPECT_NE(field("after.png"), field("typed.png"));
  EXPECT_EQ(field("after.png"), field("typed100.png"));
  EXPECT_EQ(slider("after.png"), slider("dragged.png"));
  // The parameter changes at the commit: only then does the preview show density 100.
  const auto pane = [&](const char* png) { return Crop(png, 408, 6, 912, 416); };
  EXPECT_EQ(pane("before.png"), pane("typed.png"));
  EXPECT_NE(pane("after.png"), pane("typed.png"));
  EXPECT_EQ(pane("after.png"), pane("dragged.png"));
}

// Keystrokes less than a second apart give one commit, so one undo goes back past all of them
// to the value at opening; a pause of a second between them gives two commits.
TEST_F(Dialog, KeystrokesUnderASecondApartCommitOnce) {
  struct Case {
    const char* typing;
    long afterUndo;
  };
  const Case cases[] = {{"type 85 42\n", 29},
                        {"type 85 4\nwait 600\nappend 85 2\n", 29},
                        {"type 85 4\nwait 1000\nappend 85 2\n", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typing);
    std::filesystem::remove_all(Path("state"));
    std::filesystem::create_directories(Path("state"));
    const ProgramResult r = RunScript(std::string(c.typing) + "wait 1000\nclick 74\nclick 3\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Recorded("density"), c.afterUndo);
  }
}

// A press sets the slider from the pointer's place; a drag far outside clamps.
TEST_F(Dialog, PressesAndDragsSetTheSliderByPosition) {
  struct Case {
    int pressX, releaseX;
    long density;
  };
  const Case cases[] = {{kSliderLeft + 5, kSliderLeft + 5, 0},
                        {kSliderLeft + 126, kSliderLeft + 126, 100},
                        {kSliderLeft + 66, kSliderLeft + 66, 50},
                        {kSliderLeft + 60, kSliderLeft - 400, 0},
                        {kSliderLeft + 60, kSliderLeft + 700, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.releaseX - kSliderLeft);
    const std::string y = " " + std::to_string(kSliderMidY);
    const ProgramResult r = RunScript(
        "press " + std::to_string(c.pressX) + y + "\nmove " + std::to_string(c.releaseX) + " 300\n" +
        "release " + std::to_string(c.releaseX) + " 300\nclick 3\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Recorded("density"), c.density);
  }
}

// A parameter the controls cannot show comes back as they show it.
TEST_F(Dialog, OutOfRangeParametersShowClamped) {
  ASSERT_EQ(RunScript("screenshot hundred.png\nclick 3\n", {"--set", "density=100"}).exit, 0);
  const auto densityPair = [&](const char* png) { return Crop(png, 129, 377, 300, 397); };
  // From a descriptor, and from the cached settings file that a silent run of 250 leaves.
  ASSERT_EQ(RunScript("screenshot played.png\nclick 3\n", {"--set", "density=250"}).exit, 0);
  EXPECT_EQ(Recorded("density"), 100);
  EXPECT_EQ(densityPair("played.png"), densityPair("hundred.png"));
  ASSERT_EQ(Run({"apply", "--canvas", "24x16", "silent.png", "--quiet", "--set", "density=250"}).exit, 0);
  ASSERT_EQ(RunScript("screenshot cached.png\nclick 3\n").exit, 0);
  EXPECT_EQ(Recorded("density"), 100);
  EXPECT_EQ(densityPair("cached.png"), densityPair("hundred.png"));
}

TEST_F(Dialog, GlueMenuAndNextGlueMode) {
  struct Case {
    const char* glue;
    const char* script;
    const char* recorded;
  };
  const Case cases[] = {{"69", "click 12\n", "GL01"},
                        {"1", "click 12\nclick 12\n", "GL03"},
                        {"1", "choose 73 69\n", "GL69"},
                        {"1", "choose 73 69\nclick 12\n", "GL01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(RunScript(std::string(c.script) + "click 3\n", {"--set", std::string("glue=") + c.glue}).exit, 0);
    EXPECT_EQ(RecordedGlue(), c.recorded);
  }
}

// Cancel, by the button, Esc or the end of the script, ends the run as cancelled and writes
// nothing.
TEST_F(Dialog, CancelWritesNothing) {
  for (const char* closer : {"click 2\n", "key esc\n"}) {
    SCOPED_TRACE(closer);
    const ProgramResult r = RunScript(std::string("click 72\ntype 85 12\nwait 1000\ndrag 37 3\n") + closer);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
    EXPECT_FALSE(std::filesystem::exists(Path("run.json")));
  }
}

// OK renders what the dialog shows: the same picture as a silent run of the recorded settings.
TEST_F(Dialog, OkRendersWhatTheDialogShows) {
  const std::vector<std::string> colours{"--set", "color A1=#e3dc1b", "--set", "color A2=#102030",
                                         "--set", "color B1=#405060", "--set", "color B2=#a0b0c0"};
  const ProgramResult r = RunScript(
      "drag 39 85\ntype 83 70\nwait 1000\nchoose 73 10\ndrag 114 20\nclick 75\nclick 3\n",
      colours, "dialog.png");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Recorded("density"), 85);
  EXPECT_EQ(Recorded("brightness"), 70);
  EXPECT_EQ(Recorded("B"), 20);
  EXPECT_EQ(RecordedGlue(), "GL10");
  const ProgramResult silent = Run({"apply", "--canvas", "240x160:#203040", "silent.png",
                                    "--quiet", "--play", "run.json"});
  ASSERT_EQ(silent.exit, 0) << silent.err;
  EXPECT_TRUE(Slurp(Path("dialog.png")) == Slurp(Path("silent.png")));
}

// Dice, random colours, new seed and reset name the settings and change the picture.
TEST_F(Dialog, RandomCommandsAndResetNameTheSettings) {
  ASSERT_EQ(RunScript("screenshot opened.png\nclick 3\n", {"--set", "random seed=5000"}, "plain.png").exit, 0);
  const auto name = [&](const std::string& png) { return Crop(png, 555, 476, 912, 494); };
  struct Case {
    int id;
    bool random;
  };
  for (const Case c : {Case{72, true}, Case{14, true}, Case{75, true}, Case{115, false}}) {
    SCOPED_TRACE(c.id);
    const std::string shot = "shot" + std::to_string(c.id) + ".png";
    const std::string out = "out" + std::to_string(c.id) + ".png";
    // The name line reads as it shows, at opening and after the command.
    const ProgramResult r = RunScript("expect text 76 Vellastrix settings\nclick " + std::to_string(c.id) +
                                          "\nscreenshot " + shot + "\nexpect text 76 " +
                                          (c.random ? "random settings" : "plain settings") + "\nclick 3\n",
                                      {"--set", "random seed=5000"}, out);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(name(shot), name("opened.png"));
    EXPECT_EQ(name(shot) == name("shot72.png"), c.random);
    // A new seed acts through its low 11 bits; one draw in 2048 gives the old picture back.
    if (c.id == 75 && (Recorded("random seed") & 2047) == (5000 & 2047)) continue;
    EXPECT_FALSE(Slurp(Path(out)) == Slurp(Path("plain.png")));
  }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A colour button takes the chosen colour. A cancelled chooser changes nothing; the host's
// picker always counts, and handed back unchanged its colour loses the channels' low bytes
// (the factory 0x6262 becomes 0x6200), which shows in the picture.
TEST_F(Dialog, ColourButtonsTakeTheChosenColour) {
  ASSERT_EQ(RunScript("click 3\n", {}, "plain.png").exit, 0);
  struct Case {
    bool hostPicker;
    const char* script;
    long red, green, blue;  // colour A2 as recorded (high bytes)
    bool samePicture;
  };
  const Case cases[] = {
      {false, "answer-colour 255 0 128\nclick 8\n", 255, 0, 128, false},
      {false, "answer-colour cancel\nclick 8\n", 0x62, 0xD5, 0x8F, true},
      {false, "answer-colour 10 20 30\nanswer-colour 40 50 60\nclick 8\nclick 8\n", 40, 50, 60, false},
      {true, "answer-colour 255 0 128\nclick 8\n", 255, 0, 128, false},
      {true, "answer-colour cancel\nclick 8\n", 0x62, 0xD5, 0x8F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hostPicker ? "host picker: " : "chooser: ") + c.script);
    // Each case starts from the factory settings, not from the last case's cached ones.
    std::filesystem::remove_all(Path("state"));
    std::filesystem::create_directories(Path("state"));
    std::vector<std::string> extra;
    if (c.hostPicker) extra.push_back("--host-colour-picker");
    const ProgramResult r = RunScript(std::string(c.script) + "click 3\n", extra);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Recorded("color A2 red"), c.red);
    EXPECT_EQ(Recorded("color A2 green"), c.green);
    EXPECT_EQ(Recorded("color A2 blue"), c.blue);
    EXPECT_EQ(Slurp(Path("out.png")) == Slurp(Path("plain.png")), c.samePicture);
  }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// On a 32-bit float image the glue menu, its label and the next-glue-mode button are disabled.
TEST_F(Dialog, FloatImagesDisableTheGlueControls) {
  struct Case {
    int depth;
    const char* expect;
  };
  for (const Case c : {Case{32, "disabled"}, Case{8, "enabled"}}) {
    SCOPED_TRACE(c.depth);
    app::Image image;
    image.width = 32;
    image.height = 24;
    image.channels = 3;
    image.depth = c.depth;
    image.bytes.assign(image.RowBytes() * image.height, 0);
    const std::string input = Path("in" + std::to_string(c.depth) + ".tif");
    ASSERT_EQ(app::WriteImage(input, image), "");
    std::ofstream(Path("script.txt")) << "expect " << c.expect << " 73\nexpect " << c.expect
                                      << " 12\nclick 3\n";
    const ProgramResult r = Run({"apply", input, Path("out.tif"), "--quiet", "--ui-script", "script.txt"});
    EXPECT_EQ(r.exit, 0) << r.err;
  }
}

// In a numeric field the arrow keys step the value by 1 and the page keys by 10, within
// 0..100, taken a second later as typing is; Ctrl+Z undoes the last change anywhere.
TEST_F(Dialog, ArrowKeysStepAFieldAndCtrlZUndoes) {
  struct Case {
    const char* keys;
    long density;
  };
  const Case cases[] = {
      {"type 85 50\nwait 1000\nkey up\nkey up\nexpect text 85 52\nkey pagedown\nexpect text 85 42\n", 42},
      {"type 85 5\nwait 1000\nkey pagedown\nexpect text 85 0\nkey down\nexpect text 85 0\n", 0},
      {"type 85 95.5\nkey pageup\nexpect text 85 100\n", 100},
      {"type 85 60\nwait 1000\ndrag 39 80\nkey ctrl-z\nexpect text 85 60\n", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const ProgramResult r = RunScript(std::string(c.keys) + "wait 1000\nclick 3\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Recorded("density"), c.density);
  }
}

// A preset is saved under the name the user gave, with ".q9r" added unless the name ends in
// it; dots inside the name stay. A save that fails is told with the file and the reason.
TEST_F(Dialog, PresetSavesKeepTheNameAndTellAFailure) {
  std::filesystem::create_directory(Path("presets"));
  struct Case {
    const char* answer;
    const char* written;  // the file that must exist afterwards, or the message that must show
    bool saved;
  };
  const Case cases[] = {
      {"presets/v1.2", "presets/v1.2.q9r", true},
      {"presets/a.b.c", "presets/a.b.c.q9r", true},
      {"presets/upper.Q9R", "presets/upper.Q9R", true},
      {"presets/plain", "presets/plain.q9r", true},
      {"missing/x", "Vellastrix: The file missing/x.q9r was not saved: there is no folder missing/.", false},
      {"presets/a/b", "The file presets/a/b.q9r was not saved: there is no folder presets/a/.", false},
  };
  std::string script;
  for (const Case& c : cases) script += std::string("answer-file ") + c.answer + "\nclick 26\n";
  script += "click 3\n";
  const ProgramResult r = RunScript(script);
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const Case& c : cases) {
    if (c.saved) {
      EXPECT_GT(std::filesystem::file_size(Path(c.written)), 280u) << c.written;
    } else {
      EXPECT_NE(r.err.find(c.written), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("presets/v1.q9r")));
  // Each saved preset is seen by the open dialog's filter: its name ends in ".q9r".
  int presets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("presets"))) {
    std::string extension = entry.path().extension().string();
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    presets += extension == ".q9r";
  }
  EXPECT_EQ(presets, 4);
}

}  // namespace
}  // namespace vx::test
