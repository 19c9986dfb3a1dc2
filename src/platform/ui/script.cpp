#include "platform/ui/script.h"

#include <charconv>
#include <map>

namespace vx::ui {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without its comment: '#' at the start or after white space begins one.
std::string_view StripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || IsSpace(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; `rest` keeps what follows it, without the leading blanks.
std::string_view NextWord(std::string_view& rest) {
  rest = Trim(rest);
  size_t end = 0;
  while (end < rest.size() && !IsSpace(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest = Trim(rest.substr(end));
  return word;
}

std::vector<std::string_view> Words(std::string_view rest) {
  std::vector<std::string_view> words;
  while (!Trim(rest).empty()) words.push_back(NextWord(rest));
  return words;
}

bool ParseNumber(std::string_view text, int low, int high, int& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  if (*first == '+') return false;
  int v = 0;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

const std::map<std::string_view, Word, std::less<>>& WordTable() {
  static const std::map<std::string_view, Word, std::less<>> table = {
      {"click", Word::Click},       {"press", Word::Press},
      {"move", Word::Move},         {"release", Word::Release},
      {"wheel", Word::Wheel},
      {"drag", Word::Drag},         {"type", Word::Type},
      {"append", Word::Append},     {"choose", Word::Choose},
      {"key", Word::Key},           {"wait", Word::Wait},
      {"answer-file", Word::AnswerFile}, {"answer-colour", Word::AnswerColour},
      {"answer-message", Word::AnswerMessage}, {"screenshot", Word::Screenshot},
      {"expect", Word::Expect},
  };
  return table;
}

struct KeyName {
  std::string_view name;
  Key key;
  bool shift;
};
constexpr KeyName kKeys[] = {
    {"enter", Key::Enter, false},   {"esc", Key::Escape, false},   {"tab", Key::Tab, false},
    {"shift-tab", Key::Tab, true},  {"up", Key::Up, false},        {"down", Key::Down, false},
    {"left", Key::Left, false},     {"right", Key::Right, false},  {"home", Key::Home, false},
    {"end", Key::End, false},       {"space", Key::Space, false},  {"backspace", Key::Backspace, false},
    {"delete", Key::Delete, false}, {"pageup", Key::PageUp, false}, {"pagedown", Key::PageDown, false},
    {"ctrl-z", Key::Undo, false},
};

constexpr struct {
  std::string_view name;
  Cursor cursor;
} kCursors[] = {{"arrow", Cursor::Arrow},          {"wait", Cursor::Wait},
                {"open-hand", Cursor::OpenHand},   {"closed-hand", Cursor::ClosedHand},
                {"ibeam", Cursor::IBeam}};

constexpr int kMaxId = 1 << 30;
constexpr int kMaxCoordinate = 100000;

// Parses one line's words after the first into the action; "" or the reason it is wrong.
std::string ParseArguments(Word word, std::string_view rest, Action& a) {
  const std::vector<std::string_view> w = Words(rest);
  auto count = [&](size_t low, size_t high, const char* form) -> std::string {
    if (w.size() < low || w.size() > high) return std::string("expected ") + form;
    return {};
  };
  auto id = [&](std::string_view text) -> std::string {
    if (!ParseNumber(text, 0, kMaxId, a.id)) return Quoted(text) + " is not a control identifier";
    return {};
  };
  auto point = [&](std::string_view x, std::string_view y) -> std::string {
    if (!ParseNumber(x, -kMaxCoordinate, kMaxCoordinate, a.p.x) ||
        !ParseNumber(y, -kMaxCoordinate, kMaxCoordinate, a.p.y)) {
      return Quoted(std::string(x) + " " + std::string(y)) + " is not a point X Y in client pixels";
    }
    return {};
  };
  auto flags = [&](size_t from, bool allowRight) -> std::string {
    for (size_t i = from; i < w.size(); ++i) {
      if (w[i] == "ctrl") a.ctrl = true;
      else if (w[i] == "right" && allowRight) a.right = true;
      else return Quoted(w[i]) + " is not ctrl or right";
    }
    return {};
  };
  std::string why;
  switch (word) {
    case Word::Click:
      if (!(why = count(1, 3, "click ID [ctrl] [right]")).empty()) return why;
      if (!(why = id(w[0])).empty()) return why;
      return flags(1, true);
    case Word::Press:
      if (!(why = count(2, 4, "press X Y [right] [ctrl]")).empty()) return why;
      if (!(why = point(w[0], w[1])).empty()) return why;
      return flags(2, true);
    case Word::Move:
    case Word::Release:
      if (!(why = count(2, 2, word == Word::Move ? "move X Y" : "release X Y")).empty()) return why;
      return point(w[0], w[1]);
    case Word::Wheel:
      if (!(why = count(3, 3, "wheel X Y STEPS")).empty()) return why;
      if (!(why = point(w[0], w[1])).empty()) return why;
      if (!ParseNumber(w[2], -100, 100, a.value)) return "'" + std::string(w[2]) + "' is not a number of steps";
      return {};
    case Word::Drag:
      if (!(why = count(2, 2, "drag ID VALUE")).empty()) return why;
      if (!(why = id(w[0])).empty()) return why;
      if (!ParseNumber(w[1], -kMaxCoordinate, kMaxCoordinate, a.value)) return Quoted(w[1]) + " is not a value";
      return {};
    case Word::Type:
    case Word::Append: {
      // The text is the rest of the line after the identifier, spaces included.
      std::string_view tail = rest;
      const std::string_view first = NextWord(tail);
      if (first.empty()) return word == Word::Type ? "expected type ID TEXT" : "expected append ID TEXT";
      if (!(why = id(first)).empty()) return why;
      if (word == Word::Append && tail.empty()) return "expected append ID TEXT";
      a.text = std::string(tail);
      return {};
    }
    case Word::Choose:
      if (!(why = count(2, 2, "choose ID N")).empty()) return why;
      if (!(why = id(w[0])).empty()) return why;
      if (!ParseNumber(w[1], 1, kMaxId, a.value)) return Quoted(w[1]) + " is not an entry number (1 is the first)";
      return {};
    case Word::Key:
      if (!(why = count(1, 1, "key enter|esc|tab")).empty()) return why;
      for (const KeyName& k : kKeys) {
        if (w[0] == k.name) {
          a.key = k.key;
          a.shift = k.shift;
          return {};
        }
      }
      return Quoted(w[0]) + " is not a key (enter, esc, tab, shift-tab, up, down, left, right, home, end, space, backspace, delete, pageup, pagedown)";
    case Word::Wait:
      if (!(why = count(1, 1, "wait MS")).empty()) return why;
      if (!ParseNumber(w[0], 0, kMaxWait, a.value)) return Quoted(w[0]) + " is not a number of milliseconds from 0 to " + std::to_string(kMaxWait);
      return {};
    case Word::AnswerFile:
      a.text = std::string(Trim(rest));
      if (a.text.empty()) return "expected answer-file PATH or answer-file cancel";
      a.cancel = a.text == "cancel";
      return {};
    case Word::AnswerColour: {
      if (w.size() == 1 && w[0] == "cancel") {
        a.cancel = true;
        return {};
      }
      if (w.size() != 3) return "expected answer-colour R G B or answer-colour cancel";
      int rgb[3];
      for (int i = 0; i < 3; ++i) {
        if (!ParseNumber(w[static_cast<size_t>(i)], 0, 255, rgb[i])) return Quoted(w[static_cast<size_t>(i)]) + " is not a colour component from 0 to 255";
      }
      a.colour = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]), 255};
      return {};
    }
    case Word::AnswerMessage:
      if (w.size() != 1 || (w[0] != "yes" && w[0] != "no")) return "expected answer-message yes|no";
      a.cancel = w[0] == "no";
      return {};
    case Word::Screenshot:
      a.text = std::string(Trim(rest));
      if (a.text.empty()) return "expected screenshot PATH";
      return {};
    case Word::Expect: {
      constexpr const char* kForms =
          "expected expect text ID TEXT, expect enabled ID, expect disabled ID, expect cursor "
          "NAME or expect windows N";
      std::string_view tail = rest;
      const std::string_view what = NextWord(tail);
      if (what == "text") {
        const std::string_view first = NextWord(tail);
        if (first.empty() || tail.empty()) return kForms;
        a.expectation = Expectation::Text;
        a.text = std::string(tail);
        return id(first);
      }
      if (what == "enabled" || what == "disabled") {
        if (w.size() != 2) return kForms;
        a.expectation = what == "enabled" ? Expectation::Enabled : Expectation::Disabled;
        return id(w[1]);
      }
      if (what == "cursor" && w.size() == 2) {
        a.expectation = Expectation::Cursor;
        for (const auto& c : kCursors) {
          if (w[1] == c.name) {
            a.cursor = c.cursor;
            return {};
          }
        }
        return Quoted(w[1]) + " is not a cursor (arrow, wait, open-hand, closed-hand, ibeam)";
      }
      if (what == "windows" && w.size() == 2) {
        a.expectation = Expectation::Windows;
        if (!ParseNumber(w[1], 0, kMaxId, a.value)) return Quoted(w[1]) + " is not a number of windows";
        return {};
      }
      return kForms;
    }
  }
  return "unknown action";
}

}  // namespace

std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return "'" + std::string(text) + "'";
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return "'" + std::string(text.substr(0, end)) + "...' (" + std::to_string(text.size()) + " bytes)";
}

Script ParseScript(std::string_view text, std::string_view name) {
  Script script;
  script.name = std::string(name);
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    std::string_view rest = Trim(StripComment(line));
    if (rest.empty()) continue;
    const std::string_view first = NextWord(rest);
    auto found = WordTable().find(first);
    if (found == WordTable().end()) {
      script.error = script.name + ":" + std::to_string(number) + ": " + Quoted(first) + " is not a script word";
      break;
    }
    Action action;
    action.word = found->second;
    action.line = number;
    if (std::string why = ParseArguments(action.word, rest, action); !why.empty()) {
      script.error = script.name + ":" + std::to_string(number) + ": " + std::string(first) + ": " + why;
      break;
    }
    script.actions.push_back(std::move(action));
  }
  script.lines = number;
  return script;
}

}  // namespace vx::ui
