// A small dialog that exercises the toolkit facade: a painted background, a slider drawn by
// the handler with its paired edit field and commit timer, a drop-down list, push, icon and
// owner-drawn buttons, a label, and commands that open the standard boxes. It logs what it
// receives so that tests can check the order of events.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace vx::ui::demo {

enum : int {
  kOk = 3,
  kCancel = 2,
  kSlider = 10,
  kField = 11,
  kList = 12,
  kColour = 13,
  kOpenTwo = 14,   // opens two file dialogs one after the other
  kPoster = 15,    // posts kPosted and a mouse move
  kPosted = 16,
  kIcon = 17,
  kAsk = 18,       // a question box
  kDisabled = 19,  // a disabled push button
  kArea = 20,      // a hidden static that captures the mouse while pressed
  kAbout = 21,     // opens a modeless box
  kCommitTimer = 8064,
};

constexpr int kWidth = 420;
constexpr int kHeight = 240;

DialogSpec MainSpec();

// The modeless box opened by kAbout: closes itself on its button.
class AboutHandler : public DialogHandler {
 public:
  void OnInit(Dialog&) override {}
  void OnPaint(Dialog& dialog, Canvas& canvas) override;
  void OnCommand(Dialog& dialog, int id, int code) override;
  void OnClose(Dialog& dialog) override { dialog.End(1); }
  void OnEnd(Dialog&, int) override {
    ended = true;
    if (owner != nullptr) *owner = nullptr;
  }
  bool ended = false;
  Dialog** owner = nullptr;  // set to null when the box ends
};
DialogSpec AboutSpec();

class DemoHandler : public DialogHandler {
 public:
  void OnInit(Dialog& dialog) override;
  void OnPaint(Dialog& dialog, Canvas& canvas) override;
  void OnDrawItem(Dialog& dialog, int id, Canvas& canvas, bool pressed) override;
  void OnCommand(Dialog& dialog, int id, int code) override;
  void OnMouseDown(Dialog& dialog, Point p, bool right, bool ctrl) override;
  void OnMouseMove(Dialog& dialog, Point p) override;
  void OnMouseUp(Dialog& dialog, Point p, bool right) override;
  void OnTimer(Dialog& dialog, int timerId) override;
  void OnClose(Dialog& dialog) override;
  std::optional<Point> PointForValue(int id, int value) override;

  std::vector<std::string> log;
  int value = 40;        // the slider's committed value
  int shown = 40;        // the slider as drawn
  Colour colour{200, 60, 40};
  std::vector<std::string> files;
  Dialog* about = nullptr;

 private:
  void Log(std::string line) { log.push_back(std::move(line)); }
  int ValueAt(int x) const;
  bool dragging_ = false;
  AboutHandler aboutHandler_;
};

}  // namespace vx::ui::demo
