// The headless backend: no display. The dialogs play a script of user actions on a virtual
// clock that moves only when the script waits, so timers fire at exactly the same moments on
// every run; a screenshot writes the dialogs as a PNG.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "platform/ui/backends.h"
#include "platform/ui/look.h"
#include "platform/ui/png_codec.h"

namespace vx::ui {

namespace {

constexpr Colour kDesktop{58, 110, 165};

class Session;

class HeadlessWindow final : public WindowHost {
 public:
  HeadlessWindow(Session& session, const DialogSpec& spec, DialogHandler& handler, bool modal);
  int64_t Now() const override;
  void TimersChanged() override {}
  void Show(Box) override {}
  void ShowCursor(Cursor c) override { cursor = c; }
  bool CaretBlinks() const override { return false; }

  Session& session;
  DialogCore core;
  bool modal;
  Cursor cursor = Cursor::Arrow;  // the cursor the window shows now, for `expect cursor`
};

struct Answer {
  int line = 0;
  bool cancel = false;
  std::string path;
  Colour colour;
};

class Session final : public Backend {
 public:
  Session(std::string text, std::string name, HostWindow* window)
      : script_(ParseScript(text, name)), window_(window) {
    if (window_ != nullptr && window_->error != nullptr && window_->errorCapacity > 0) window_->error[0] = '\0';
    if (!script_.error.empty()) SetError(script_.error);
  }

  int64_t clock = 0;

  int RunDialog(const DialogSpec& spec, DialogHandler& handler) override {
    if (!error_.empty()) return -1;
    windows_.push_back(std::make_unique<HeadlessWindow>(*this, spec, handler, true));
    HeadlessWindow* window = windows_.back().get();
    ++modalDepth_;
    window->core.Open();
    while (window->core.IsOpen()) {
      if (!error_.empty()) {
        window->core.InputClose();
        window->core.ForceEnd(-1);
        break;
      }
      if (next_ >= script_.actions.size()) {
        Fail(std::max(1, script_.lines), "the script ended with the dialog still open");
        continue;
      }
      const Action& action = script_.actions[next_++];
      line_ = action.line;
      Execute(action);
      Reap();
    }
    --modalDepth_;
    const int result = window->core.Result();
    std::unique_ptr<HeadlessWindow> owned = Take(window);
    owned->core.Handler().OnEnd(owned->core, result);
    Reap();
    if (modalDepth_ == 0) CheckLeftovers();
    return result;
  }

  Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler) override {
    if (!error_.empty()) return nullptr;
    windows_.push_back(std::make_unique<HeadlessWindow>(*this, spec, handler, false));
    HeadlessWindow* window = windows_.back().get();
    window->core.Open();
    return &window->core;
  }

  void CloseModeless(Dialog* dialog) override {
    for (auto& w : windows_) {
      if (&w->core == dialog) w->core.ForceEnd(0);
    }
  }

  bool ChooseColour(Colour& colour, std::array<Colour, 16>&, std::string_view) override {
    Answer answer;
    if (!TakeAnswer(colours_, "a colour chooser opened", "answer-colour", answer)) return false;
    if (answer.cancel) return false;
    colour = answer.colour;
    return true;
  }

  std::optional<std::string> ChooseFile(const FileRequest& request) override {
    Answer answer;
    const std::string what = std::string(request.save ? "a save" : "an open") + " file dialog (\"" + request.title + "\") opened";
    if (!TakeAnswer(files_, what, "answer-file", answer) || answer.cancel) return std::nullopt;
    std::string path = answer.path;
    if (request.save) return WithDefaultExtension(path, request.defaultExtension);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      Fail(answer.line, "answer-file: " + path + ": no such file to open");
      return std::nullopt;
    }
    if (request.preview && request.previewWidth > 0 && request.previewHeight > 0) {
      Bitmap preview{request.previewWidth, request.previewHeight,
                     std::vector<uint32_t>(static_cast<size_t>(request.previewWidth) * static_cast<size_t>(request.previewHeight), 0xFFFFFFFFu)};
      request.preview(path, preview);
    }
    return path;
  }

  bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override {
    // Nobody sees a headless box: what it tells goes to standard error, one line.
    if (kind != MessageKind::Question) {
      std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                   static_cast<int>(text.size()), text.data());
      return error_.empty();
    }
    Answer answer;
    if (!TakeAnswer(messages_, "a question box (\"" + std::string(text.substr(0, 60)) + "\") opened", "answer-message", answer)) return false;
    return !answer.cancel;
  }

  std::string Error() const override { return error_; }

 private:
  void SetError(const std::string& message) {
    if (!error_.empty()) return;
    error_ = message;
    if (window_ != nullptr && window_->error != nullptr && window_->errorCapacity > 0) {
      const size_t n = std::min(message.size(), static_cast<size_t>(window_->errorCapacity - 1));
      std::copy_n(message.data(), n, window_->error);
      window_->error[n] = '\0';
    }
  }

  void Fail(int line, const std::string& reason) {
    SetError(script_.name + ":" + std::to_string(line) + ": " + reason);
  }

  bool TakeAnswer(std::deque<Answer>& queue, const std::string& what, const char* word, Answer& answer) {
    if (!error_.empty()) return false;
    if (queue.empty()) {
      Fail(line_, what + " with no " + word + " queued before this line");
      return false;
    }
    answer = queue.front();
    queue.pop_front();
    return true;
  }

  void CheckLeftovers() {
    if (!error_.empty()) return;
    if (next_ < script_.actions.size()) {
      Fail(script_.actions[next_].line, "the dialog has closed; this line and the ones after it are never played");
      return;
    }
    int first = 0;
    for (const auto* queue : {&files_, &colours_, &messages_}) {
      for (const Answer& a : *queue) first = first == 0 ? a.line : std::min(first, a.line);
    }
    if (first != 0) Fail(first, "this answer is never used: no box opened for it");
  }

  // The dialogs that take input: the last modal one and the modeless ones opened after it.
  std::vector<HeadlessWindow*> Live() {
    std::vector<HeadlessWindow*> live;
    for (auto& w : windows_) {
      if (!w->core.IsOpen()) continue;
      if (w->modal) live.clear();
      live.push_back(w.get());
    }
    return live;
  }

  HeadlessWindow* Active() {
    const std::vector<HeadlessWindow*> live = Live();
    return live.empty() ? nullptr : live.back();
  }

  HeadlessWindow* WithControl(int id) {
    const std::vector<HeadlessWindow*> live = Live();
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
      if ((*it)->core.HasControl(id)) return *it;
    }
    Fail(line_, "control " + std::to_string(id) + " is not in the dialog");
    return nullptr;
  }

  std::unique_ptr<HeadlessWindow> Take(HeadlessWindow* window) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; });
    std::unique_ptr<HeadlessWindow> owned = std::move(*it);
    windows_.erase(it);
    return owned;
  }

  // Closed modeless dialogs are destroyed once no call into them is running.
  void Reap() {
    for (size_t i = 0; i < windows_.size();) {
      HeadlessWindow& w = *windows_[i];
      if (w.modal || w.core.IsOpen() || w.core.Busy()) {
        ++i;
        continue;
      }
      std::unique_ptr<HeadlessWindow> owned = std::move(windows_[i]);
      windows_.erase(windows_.begin() + static_cast<ptrdiff_t>(i));
      owned->core.Handler().OnEnd(owned->core, owned->core.Result());
    }
  }

  void Execute(const Action& a) {
    switch (a.word) {
      case Word::AnswerFile:
        files_.push_back({a.line, a.cancel, a.text, {}});
        return;
      case Word::AnswerColour:
        colours_.push_back({a.line, a.cancel, {}, a.colour});
        return;
      case Word::AnswerMessage:
        messages_.push_back({a.line, a.cancel, {}, {}});
        return;
      case Word::Wait:
        Wait(a.value);
        return;
      case Word::Screenshot:
        Screenshot(a.text);
        return;
      case Word::Expect:
        Expect(a);
        return;
      case Word::Click: {
        HeadlessWindow* w = WithControl(a.id);
        if (w == nullptr) return;
        const Point p = w->core.Centre(a.id);
        w->core.InputPress(p, a.right, a.ctrl);
        w->core.InputRelease(p, a.right);
        return;
      }
      case Word::Press:
      case Word::Move:
      case Word::Release: {
        HeadlessWindow* w = Active();
        if (w == nullptr) return;
        if (a.word == Word::Press) {
          if (held_ != 0) return Fail(a.line, "press: a button is already held (release it first)");
          held_ = a.right ? 2 : 1;
          w->core.InputPress(a.p, a.right, a.ctrl);
        } else if (a.word == Word::Move) {
          w->core.InputMove(a.p);
        } else {
          if (held_ == 0) return Fail(a.line, "release: no button is held");
          const bool right = held_ == 2;
          held_ = 0;
          w->core.InputRelease(a.p, right);
        }
        return;
      }
      case Word::Wheel: {
        if (HeadlessWindow* w = Active()) w->core.InputWheel(a.p, a.value);
        return;
      }
      case Word::Drag: {
        HeadlessWindow* w = WithControl(a.id);
        if (w == nullptr) return;
        const std::optional<Point> p = w->core.Handler().PointForValue(a.id, a.value);
        if (!p) return Fail(a.line, "drag: control " + std::to_string(a.id) + " is not a slider");
        w->core.InputPress(*p, false, false);
        w->core.InputRelease(*p, false);
        return;
      }
      case Word::Type:
      case Word::Append: {
        HeadlessWindow* w = WithControl(a.id);
        if (w == nullptr) return;
        const char* word = a.word == Word::Type ? "type" : "append";
        if (w->core.Kind(a.id) != ControlKind::Edit) return Fail(a.line, std::string(word) + ": control " + std::to_string(a.id) + " is not an edit field");
        if (!w->core.IsEnabled(a.id)) return Fail(a.line, std::string(word) + ": control " + std::to_string(a.id) + " is disabled");
        w->core.TypeText(a.id, a.text, a.word == Word::Type);
        return;
      }
      case Word::Choose: {
        HeadlessWindow* w = WithControl(a.id);
        if (w == nullptr) return;
        const std::string control = "control " + std::to_string(a.id);
        if (w->core.Kind(a.id) != ControlKind::DropDown) return Fail(a.line, "choose: " + control + " is not a drop-down list");
        if (!w->core.IsEnabled(a.id)) return Fail(a.line, "choose: " + control + " is disabled");
        const int count = w->core.ItemCount(a.id);
        if (a.value > count) return Fail(a.line, "choose: " + control + " has " + std::to_string(count) + " entries, not " + std::to_string(a.value));
        w->core.ChooseEntry(a.id, a.value - 1);
        return;
      }
      case Word::Key: {
        HeadlessWindow* w = Active();
        if (w != nullptr) w->core.InputKey(a.key, {a.shift, false, false});
        return;
      }
    }
  }

  // A check of the script: a control's text or state, the cursor, the number of open windows.
  void Expect(const Action& a) {
    if (a.expectation == Expectation::Windows) {
      const int open = static_cast<int>(std::count_if(windows_.begin(), windows_.end(),
                                                      [](auto& w) { return w->core.IsOpen(); }));
      if (open != a.value) {
        Fail(a.line, "expect windows: " + std::to_string(open) + " open, not " + std::to_string(a.value));
      }
      return;
    }
    if (a.expectation == Expectation::Cursor) {
      HeadlessWindow* w = Active();
      if (w != nullptr && w->cursor != a.cursor) Fail(a.line, "expect cursor: the cursor is another one");
      return;
    }
    HeadlessWindow* w = WithControl(a.id);
    if (w == nullptr) return;
    const std::string control = "control " + std::to_string(a.id);
    if (a.expectation == Expectation::Text) {
      const std::string text = w->core.Text(a.id);
      if (text != a.text) Fail(a.line, "expect text: " + control + " reads " + Quoted(text));
      return;
    }
    const bool enabled = w->core.IsEnabled(a.id);
    if (enabled != (a.expectation == Expectation::Enabled)) {
      Fail(a.line, "expect: " + control + " is " + (enabled ? "enabled" : "disabled"));
    }
  }

  // Moves the clock on by `ms`, firing every timer that falls due meanwhile in time order
  // (dialogs in opening order at the same moment).
  void Wait(int ms) {
    const int64_t end = clock + ms;
    while (error_.empty()) {
      HeadlessWindow* next = nullptr;
      int64_t due = end + 1;
      for (auto& w : windows_) {
        if (w->core.Busy() || !w->core.IsOpen()) continue;
        const int64_t at = w->core.NextTimer();
        if (at < due) {
          due = at;
          next = w.get();
        }
      }
      if (next == nullptr) break;
      clock = std::max(clock, due);
      next->core.InputTimers();
      Reap();
    }
    clock = std::max(clock, end);
  }

  // Every open dialog: the first one's client area, each later one framed and placed over it
  // (centred, a third of the way down, each further box a little lower and to the right).
  void Screenshot(const std::string& path) {
    std::vector<HeadlessWindow*> open;
    for (auto& w : windows_) {
      if (w->core.IsOpen()) open.push_back(w.get());
    }
    if (open.empty()) return Fail(line_, "screenshot: no dialog is open");
    const Bitmap& base = open[0]->core.Picture();
    struct Placed {
      const HeadlessWindow* window;
      Box frame;
    };
    std::vector<Placed> placed;
    int width = base.width, height = base.height;
    for (size_t i = 1; i < open.size(); ++i) {
      const Bitmap& picture = open[i]->core.Picture();
      const int w = picture.width + 2 * kFrameBorder;
      const int h = picture.height + 2 * kFrameBorder + kCaptionHeight;
      const int cascade = static_cast<int>(i - 1) * 24;
      const int x = std::max(0, (base.width - w) / 2) + cascade;
      const int y = std::max(0, (base.height - h) / 3) + cascade;
      placed.push_back({open[i], {x, y, x + w, y + h}});
      width = std::max(width, x + w);
      height = std::max(height, y + h);
    }
    Bitmap shot{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0)};
    Canvas canvas(shot);
    canvas.Fill({0, 0, width, height}, kDesktop);
    canvas.Draw(base, 0, 0);
    for (const Placed& p : placed) {
      const Box client = PaintWindowFrame(canvas, p.frame, p.window->core.Spec().caption);
      canvas.Draw(p.window->core.Picture(), client.left, client.top);
    }
    if (std::string why = WritePng(path, shot); !why.empty()) Fail(line_, "screenshot: cannot write " + path + ": " + why);
  }

  Script script_;
  HostWindow* window_;
  size_t next_ = 0;
  int line_ = 0;
  int held_ = 0;
  int modalDepth_ = 0;
  std::string error_;
  std::deque<Answer> files_, colours_, messages_;
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
};

HeadlessWindow::HeadlessWindow(Session& s, const DialogSpec& spec, DialogHandler& handler, bool isModal)
    : session(s), core(spec, handler, *this), modal(isModal) {}

int64_t HeadlessWindow::Now() const { return session.clock; }

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(std::string scriptText, std::string scriptName, HostWindow* window) {
  return std::make_unique<Session>(std::move(scriptText), std::move(scriptName), window);
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  // A dot elsewhere in the name ("v1.2") is part of the name: only a name that already ends
  // in the extension, in any case, keeps its ending.
  const std::string ending = "." + extension;
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\");
#else
  const size_t slash = path.find_last_of('/');
#endif
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > ending.size()) {
    const std::string tail = name.substr(name.size() - ending.size());
    const bool same = std::equal(tail.begin(), tail.end(), ending.begin(), ending.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (same) return path;
  }
  return path + ending;
}

}  // namespace vx::ui
