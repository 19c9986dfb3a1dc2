#pragma once

// A dialog window without a toolkit, for driving a DialogHandler in tests: it keeps the texts,
// selections and enabled states of the controls, queues posted events, and runs timers on a
// virtual clock.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace vx::testing {

class FakeDialog : public ui::Dialog {
 public:
  explicit FakeDialog(ui::DialogHandler& handler, const ui::DialogSpec& spec) : handler_(handler) {
    for (const ui::ControlSpec& c : spec.controls) {
      boxes[c.id] = c.box;
      texts[c.id] = c.text;
      enabled[c.id] = true;
    }
  }

  void MoveControl(int id, ui::Box box) override { boxes[id] = box; }
  ui::Box ControlBox(int id) const override {
    auto it = boxes.find(id);
    return it == boxes.end() ? ui::Box{} : it->second;
  }
  bool HasControl(int id) const override { return boxes.count(id) != 0; }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  std::string Text(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetPicture(int id, int picture) override { pictures[id] = picture; }
  void Enable(int id, bool on) override { enabled[id] = on; }
  bool IsEnabled(int id) const override {
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
  }
  void AddListItem(int id, std::string_view text) override { lists[id].emplace_back(text); }
  void SetSelection(int id, int index) override { selection[id] = index; }
  int Selection(int id) const override {
    auto it = selection.find(id);
    return it == selection.end() ? -1 : it->second;
  }
  void SetTooltip(int, std::string_view) override {}
  void Invalidate(ui::Box) override { ++invalidations; }
  void PaintNow() override {}
  void DrawNow(ui::Box, const std::function<void(ui::Canvas&)>&) override {}
  void CaptureMouse() override { captured = true; }
  void ReleaseMouse() override { captured = false; }
  void SetCursor(ui::Cursor c) override { cursor = c; }
  void StartTimer(int id, int ms) override { timers[id] = {now + ms, ms}; }
  void StopTimer(int id) override { timers.erase(id); }
  void PostCommand(int id) override {
    posted.push_back([this, id] { handler_.OnCommand(*this, id, ui::kClicked); });
  }
  void PostMouseMove(ui::Point p) override {
    posted.push_back([this, p] { handler_.OnMouseMove(*this, p); });
  }
  void End(int result) override {
    ended = true;
    endResult = result;
  }
  void Focus(int) override {}
  int FocusedControl() const override { return 0; }
  bool FocusShown(int) const override { return false; }
  const ui::Bitmap& Picture() const override { return picture_; }

  // Runs the posted events.
  void Pump() {
    while (!posted.empty()) {
      auto event = posted.front();
      posted.pop_front();
      event();
    }
  }
  // The virtual clock moves on by ms; due timers fire in order.
  void Wait(int ms) {
    const long end = now + ms;
    for (;;) {
      int next = -1;
      long due = end + 1;
      for (const auto& [id, t] : timers) {
        if (t.due < due) {
          due = t.due;
          next = id;
        }
      }
      if (next < 0) break;
      now = due;
      timers[next].due = due + timers[next].period;
      handler_.OnTimer(*this, next);
      Pump();
    }
    now = end;
  }
  // The user replaces the field's text one keystroke at a time.
  void Type(int id, std::string_view text) {
    for (size_t n = 0; n <= text.size(); ++n) {
      texts[id] = std::string(text.substr(0, n));
      handler_.OnCommand(*this, id, ui::kTextChange);
      Pump();
    }
  }
  void Click(int id) {
    handler_.OnCommand(*this, id, ui::kClicked);
    Pump();
  }
  void Press(ui::Point p, bool right = false, bool ctrl = false) {
    handler_.OnMouseDown(*this, p, right, ctrl);
    Pump();
  }
  void Move(ui::Point p) {
    handler_.OnMouseMove(*this, p);
    Pump();
  }
  void Release(ui::Point p, bool right = false) {
    handler_.OnMouseUp(*this, p, right);
    Pump();
  }
  void Choose(int id, int index) {
    selection[id] = index;
    handler_.OnCommand(*this, id, ui::kSelectionChange);
    Pump();
  }

  std::map<int, ui::Box> boxes;
  std::map<int, std::string> texts;
  std::map<int, int> pictures;
  std::map<int, bool> enabled;
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selection;
  struct Timer {
    long due;
    int period;
  };
  std::map<int, Timer> timers;
  std::deque<std::function<void()>> posted;
  long now = 0;
  int invalidations = 0;
  bool captured = false;
  ui::Cursor cursor = ui::Cursor::Arrow;
  bool ended = false;
  int endResult = 0;

 private:
  ui::DialogHandler& handler_;
  ui::Bitmap picture_;
};

}  // namespace vx::testing
