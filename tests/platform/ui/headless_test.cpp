// The headless backend, driven through the demo dialog: the virtual clock, posted events,
// capture, typing, the answer queue, screenshots and the script's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "demo_dialog.h"
#include "platform/ui/dialog_core.h"
#include "platform/ui/png_codec.h"

namespace vx::ui {
namespace {

using demo::DemoHandler;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::Contains;

int Play(const std::string& script, DemoHandler& handler) {
  UseHeadlessScript(script, "t.txt");
  return RunDialog(demo::MainSpec(), handler);
}

// The entries of `log` that start with `prefix`, in order.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

std::filesystem::path TempFolder() {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("vx_ui_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Headless, CommitTimerFiresOneSecondAfterTheLastKeystroke) {
  DemoHandler h;
  // The poster button marks the moment in the log: the timer has not fired at 999 ms.
  EXPECT_EQ(Play("type 11 7\nwait 500\nappend 11 5\nwait 999\nclick 15\nwait 1\nkey esc\n", h), demo::kCancel);
  EXPECT_EQ(ScriptError(), "");
  const auto marks = Only(h.log, "command 15");
  ASSERT_EQ(marks.size(), 1u);
  const auto mark = std::find(h.log.begin(), h.log.end(), marks[0]);
  EXPECT_EQ(std::count(h.log.begin(), mark, "timer 8064"), 0);
  EXPECT_EQ(std::count(mark, h.log.end(), "timer 8064"), 1);
  EXPECT_EQ(h.value, 75);
}

class TickingHandler : public demo::DemoHandler {
 public:
  void OnInit(Dialog& dialog) override {
    dialog.StartTimer(1, 300);
    dialog.StartTimer(2, 450);
  }
  void OnTimer(Dialog&, int id) override { ticks.push_back(id); }
  std::vector<int> ticks;
};

TEST(Headless, RepeatingTimersFireInTimeOrderAndTiesInStartOrder) {
  TickingHandler h;
  // 300: 1, 450: 2, 600: 1, 900: 2 (re-armed before 1) then 1; nothing more before 1200.
  Play("wait 1000\nwait 100\nkey esc\n", h);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(h.ticks, ElementsAre(1, 2, 1, 2, 1));
}

TEST(Headless, PostedEventsRunAfterTheCurrentEventAndBeforeTheNextAction) {
  DemoHandler h;
  Play("click 15\nclick 17\nkey esc\n", h);
  EXPECT_EQ(ScriptError(), "");
  const std::vector<std::string> expected = {"command 15 0", "posted", "command 16 0", "move 7,9", "command 17 0"};
  auto from = std::find(h.log.begin(), h.log.end(), "command 15 0");
  ASSERT_NE(from, h.log.end());
  EXPECT_EQ(std::vector<std::string>(from, from + 5), expected);
}

TEST(Headless, CapturedMouseGoesToTheHandlerEvenOverButtons) {
  DemoHandler h;
  // Pressed in the area, dragged over Cancel and let go there: the handler sees it all and
  // Cancel is not clicked. Without capture a move over a button does not reach the handler.
  Play("press 30 180\nmove 300 215\nrelease 300 215\nmove 301 215\nmove 250 170\nclick 3\n", h);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(h.log, IsSupersetOf({"down 30,180", "move 300,215", "up 300,215", "move 250,170"}));
  EXPECT_THAT(h.log, Not(Contains("move 301,215")));
  EXPECT_THAT(h.log, Not(Contains("command 2 0")));
}

TEST(Headless, DraggingASliderGoesThroughItsPointForValue) {
  DemoHandler h;
  EXPECT_EQ(Play("drag 10 63\nclick 3\n", h), demo::kOk);
  EXPECT_EQ(h.value, 63);
}

TEST(Headless, TypingReplacesTheTextOneKeystrokeAtATime) {
  DemoHandler h;
  Play("type 11 150\nappend 11 9\ntype 11\nclick 3\n", h);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(Only(h.log, "text"), ElementsAre("text ''", "text '1'", "text '15'", "text '150'", "text '1509'", "text ''"));
}

// A field takes no more than its limit; the rest of a long text is refused, keystroke by
// keystroke (typing 40,000 characters took 87 s, as every keystroke measured the whole text).
TEST(Headless, AFieldTakesTextUpToItsLimit) {
  DemoHandler h;
  Play("type 11 " + std::string(100000, '7') + "\nappend 11 \xC3\xA9\nclick 3\n", h);
  EXPECT_EQ(ScriptError(), "");
  const std::vector<std::string> texts = Only(h.log, "text");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "text '" + std::string(DialogCore::kMaxEditText, '7') + "'");
  EXPECT_EQ(texts.size(), DialogCore::kMaxEditText + 1);  // the field emptied, then a change a character
}

TEST(Headless, AnswersAreUsedInOrderByTheBoxesThatOpen) {
  const auto folder = TempFolder();
  const std::string existing = (folder / "preset.q9r").string();
  std::ofstream(existing) << "x";
  DemoHandler h;
  const std::string script = "answer-file " + existing + "\nanswer-file " + (folder / "saved").string() +
                             "\nclick 14\n"
                             "answer-colour 1 2 3\nanswer-colour cancel\nclick 13\nclick 13\n"
                             "answer-message no\nanswer-message yes\nclick 18\nclick 18\n"
                             "answer-file cancel\nanswer-file cancel\nclick 14\nclick 3\n";
  EXPECT_EQ(Play(script, h), demo::kOk);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(h.files, ElementsAre(existing, (folder / "saved.q9r").string(), "(cancelled)", "(cancelled)"));
  EXPECT_THAT(h.log, Contains("preview " + existing));
  EXPECT_THAT(Only(h.log, "colour"), ElementsAre("colour 1 2 3", "colour cancelled"));
  EXPECT_THAT(Only(h.log, "answer"), ElementsAre("answer no", "answer yes"));
}

TEST(Headless, DropDownListOpensOnAClickAndPicksTheEntryClicked) {
  DemoHandler h;
  // The list opens below the field: entry 5 (index 4) is the fifth row under y = 96.
  Play("click 12\npress 60 155\nrelease 60 155\nchoose 12 1\nclick 19\nkey enter\n", h);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(Only(h.log, "selection"), ElementsAre("selection 4", "selection 0"));
  EXPECT_THAT(h.log, Not(Contains("command 19 0")));  // disabled
  EXPECT_THAT(h.log, Contains("command 3 0"));        // Enter: the default button
}

TEST(Headless, TabMovesTheFocusAndEnterClicksTheFocusedButton) {
  DemoHandler h;
  // Tab stops in order: field, list, Open two, Post, ... Two tabs from the start reach the
  // list, where down picks the next entry; two more reach Post. Shift-tab goes back and wraps
  // from the field to OK.
  EXPECT_EQ(Play("key tab\nkey tab\nkey down\nkey tab\nkey tab\nkey enter\n"
                 "key shift-tab\nkey shift-tab\nkey shift-tab\nkey shift-tab\nkey space\n", h),
            demo::kOk);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_THAT(Only(h.log, "selection"), ElementsAre("selection 3"));
  EXPECT_THAT(Only(h.log, "command "), ElementsAre("command 12 1", "command 15 0", "command 16 0", "command 3 0"));
}

TEST(Headless, ScreenshotWritesTheDialogsAsAPng) {
  const auto folder = TempFolder();
  const std::string alone = (folder / "alone.png").string();
  const std::string withBox = (folder / "with-box.png").string();
  DemoHandler h;
  Play("screenshot " + alone + "\nclick 21\nscreenshot " + withBox + "\nclick 5\nclick 3\n", h);
  EXPECT_EQ(ScriptError(), "");
  EXPECT_EQ(h.about, nullptr);  // the box ended and said so
  for (const std::string& path : {alone, withBox}) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bitmap shot = DecodePng(bytes.data(), bytes.size());
    ASSERT_EQ(shot.width, demo::kWidth) << path;
    ASSERT_EQ(shot.height, demo::kHeight) << path;
    // The OK button's grey face, right of its caption.
    EXPECT_EQ(shot.pixels[static_cast<size_t>(215 * shot.width + 392)] & 0xFFFFFF, 0xDEDEDEu) << path;
    // The box's caption bar lies over the dialog only in the second picture.
    const uint32_t caption = shot.pixels[static_cast<size_t>(60 * shot.width + 110)];
    EXPECT_EQ((caption & 0xFF) > ((caption >> 16) & 0xFF) + 60, path == withBox) << path;
  }
}

struct ErrorCase {
  std::string script;
  std::string error;
};

TEST(Headless, ScriptErrorsNameTheLineAndTheReasonAndCloseTheDialog) {
  const auto folder = TempFolder();
  const ErrorCase cases[] = {
      {"click 3\nfrobnicate 4\n", "t.txt:2: 'frobnicate' is not a script word"},
      {"# comment\n\nwait soon\n", "t.txt:3: wait: 'soon' is not a number of milliseconds"},
      {"wait 99999999999\n", "t.txt:1: wait: '99999999999' is not a number"},
      {"press 1 2 sideways\n", "t.txt:1: press: 'sideways' is not ctrl or right"},
      {"key f13\n", "t.txt:1: key: 'f13' is not a key"},
      {"answer-colour 1 2 300\n", "t.txt:1: answer-colour: '300' is not a colour component"},
      {"choose 12\n", "t.txt:1: choose: expected choose ID N"},
      {"wait 5\nclick 999\n", "t.txt:2: control 999 is not in the dialog"},
      {"type 3 hello\n", "t.txt:1: type: control 3 is not an edit field"},
      {"choose 11 2\n", "t.txt:1: choose: control 11 is not a drop-down list"},
      {"choose 12 13\n", "t.txt:1: choose: control 12 has 12 entries, not 13"},
      {"drag 11 50\n", "t.txt:1: drag: control 11 is not a slider"},
      {"release 5 5\n", "t.txt:1: release: no button is held"},
      {"type 11 5\n# the end\n", "t.txt:2: the script ended with the dialog still open"},
      {"key esc\nclick 3\n", "t.txt:2: the dialog has closed; this line"},
      {"answer-file x\nkey esc\n", "t.txt:1: this answer is never used"},
      {"wait 1\nclick 14\n", "t.txt:2: an open file dialog (\"First\") opened with no answer-file queued"},
      {"answer-file /nonexistent/preset.q9r\nclick 14\n", "t.txt:1: answer-file: /nonexistent/preset.q9r: no such file"},
      {"click 13\n", "t.txt:1: a colour chooser opened with no answer-colour queued"},
      {"click 18\n", "t.txt:1: a question box (\"Really?\") opened with no answer-message queued"},
      // A long word is quoted by its start and size, not whole (a 1 MB word filled the line).
      {std::string(1000000, 'x') + "\n", "t.txt:1: '" + std::string(40, 'x') + "...' (1000000 bytes) is not a script word"},
      {"key " + std::string(5000, 'y') + "\n", "t.txt:1: key: '" + std::string(40, 'y') + "...' (5000 bytes) is not a key"},
  };
  for (const ErrorCase& c : cases) {
    DemoHandler h;
    const int result = Play(c.script, h);
    EXPECT_THAT(ScriptError(), HasSubstr(c.error)) << c.script;
    EXPECT_EQ(ScriptError().rfind(c.error, 0), 0u) << ScriptError();
    // A bad line found while parsing stops the dialog before it opens; a bad action closes
    // it as the window's close button does.
    EXPECT_EQ(result, h.log.empty() ? -1 : demo::kCancel) << c.script;
  }
  DemoHandler h;
  const std::string unwritable = (folder / "missing" / "shot.png").string();
  Play("screenshot " + unwritable + "\n", h);
  EXPECT_THAT(ScriptError(), HasSubstr("t.txt:1: screenshot: cannot write " + unwritable));
}

TEST(Headless, AScriptErrorWithABoxOpenClosesBoth) {
  DemoHandler h;
  Play("click 21\nfly away\n", h);
  EXPECT_EQ(ScriptError(), "t.txt:2: 'fly' is not a script word");
  Play("click 21\nclick 999\n", h);
  EXPECT_EQ(ScriptError(), "t.txt:2: control 999 is not in the dialog");
  EXPECT_EQ(h.about, nullptr);
}

TEST(Headless, HostWindowReceivesTheErrorAndAnswersTheHostsColourPicker) {
  char error[128] = "stale";
  HostWindow window{};
  window.kind = hostWindowHeadless;
  window.script = "answer-colour 9 8 7\nclick 3\nwait x\n";
  window.scriptName = "s.txt";
  window.error = error;
  window.errorCapacity = sizeof error;
  SetHostWindow(&window);
  EXPECT_STREQ(error, "s.txt:3: wait: 'x' is not a number of milliseconds from 0 to 3600000");
  window.script = "answer-colour 9 8 7\nclick 3\n";
  SetHostWindow(&window);
  EXPECT_STREQ(error, "");
  ASSERT_NE(window.headlessColour, nullptr);
  // The host's own picker, asked while the dialog runs, takes the script's answer.
  class Asker : public DemoHandler {
   public:
    explicit Asker(HostWindow& w) : window_(w) {}
    void OnCommand(Dialog& dialog, int id, int code) override {
      if (id == demo::kOk) {
        uint8_t rgb[3] = {0, 0, 0};
        chosen = window_.headlessColour(&window_, rgb) != 0;
        got = {rgb[0], rgb[1], rgb[2]};
      }
      DemoHandler::OnCommand(dialog, id, code);
    }
    bool chosen = false;
    Colour got;

   private:
    HostWindow& window_;
  } asker(window);
  EXPECT_EQ(RunDialog(demo::MainSpec(), asker), demo::kOk);
  EXPECT_TRUE(asker.chosen);
  EXPECT_EQ(asker.got.r, 9);
  EXPECT_EQ(asker.got.b, 7);
  EXPECT_STREQ(error, "");
  SetHostWindow(nullptr);
  EXPECT_EQ(RunDialog(demo::MainSpec(), asker), -1);
}

}  // namespace

#ifdef _WIN32
// Our own host hands the address of its HostWindow where an editor hands a window handle: that
// names no window, and no dialog shows.
TEST(DesktopOwner, AHandleThatNamesNoWindowShowsNoDialog) {
  HostWindow notAWindow{};
  EXPECT_FALSE(SetHostWindowHandle(reinterpret_cast<intptr_t>(&notAWindow)));
  DemoHandler h;
  EXPECT_EQ(RunDialog(demo::MainSpec(), h), -1);
  EXPECT_THAT(h.log, ::testing::IsEmpty());
}
#endif

}  // namespace vx::ui
