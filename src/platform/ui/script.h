// The script of user actions that the headless backend plays: one action a line, parsed in
// full before the first action runs, so that a mistake anywhere is reported before anything
// happens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog_core.h"

namespace vx::ui {

enum class Word {
  Click, Press, Move, Release, Wheel, Drag, Type, Append, Choose, Key, Wait,
  AnswerFile, AnswerColour, AnswerMessage, Screenshot, Expect
};

// What an `expect` line checks; a check that does not hold is a script error.
enum class Expectation { Text, Enabled, Disabled, Cursor, Windows };

struct Action {
  Word word = Word::Wait;
  int line = 0;
  int id = 0;          // click, drag, type, append, choose
  Point p;             // press, move, release
  int value = 0;       // drag: the value; choose: the entry (1-based); wait: milliseconds;
                       // wheel: the steps (negative: up, away from the user)
  bool right = false;  // click, press
  bool ctrl = false;   // click, press
  bool shift = false;  // key
  Key key = Key::Enter;
  std::string text;    // type, append: the text; answer-file, screenshot: the path
  bool cancel = false; // answer-file, answer-colour: cancelled; answer-message: no
  Colour colour;       // answer-colour
  Expectation expectation = Expectation::Text;  // expect: what it checks (text: the text)
  Cursor cursor = Cursor::Arrow;                // expect cursor
};

struct Script {
  std::string name;
  std::vector<Action> actions;
  int lines = 0;       // the number of lines, for "the script ended" messages
  std::string error;   // "NAME:LINE: reason" of the first bad line, or ""
};

Script ParseScript(std::string_view text, std::string_view name);

// A piece of the script as a one-line error quotes it: whole up to 40 bytes, else its first
// characters, "..." and its size.
std::string Quoted(std::string_view text);

// The largest single wait, so that a mistyped number cannot keep a run busy for days.
constexpr int kMaxWait = 3600 * 1000;

}  // namespace vx::ui
