// The part of a dialog that both backends share: the controls and their state, the picture
// of the client area (painted in software), hit testing, the buttons, edit fields and
// drop-down lists, focus and the keyboard, tooltips, timers on the backend's clock, and the
// posted events. A backend only feeds it input and shows its picture.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace vx::ui {

enum class Key { Enter, Escape, Tab, Up, Down, Left, Right, Home, End, PageUp, PageDown,
                 Backspace, Delete, Space, F4, Undo };  // Undo: Ctrl+Z

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What a dialog needs from the backend that shows it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual int64_t Now() const = 0;        // milliseconds on the backend's clock
  virtual void TimersChanged() = 0;       // NextTimer() may have moved
  virtual void Show(Box changed) = 0;     // these pixels of Picture() changed
  virtual void ShowCursor(Cursor cursor) = 0;
  virtual bool CaretBlinks() const = 0;   // false: a steady caret (headless pictures)
};

class DialogCore final : public Dialog {
 public:
  DialogCore(const DialogSpec& spec, DialogHandler& handler, WindowHost& host);

  // ---- Input from the backend (client pixels). Each runs the handler, then the posted
  // events, then paints what changed.
  void Open();  // OnInit and the first paint
  void InputPress(Point p, bool right, bool ctrl);
  void InputMove(Point p);
  void InputRelease(Point p, bool right);
  void InputWheel(Point p, int steps);  // steps > 0: down
  void InputKey(Key key, Modifiers modifiers);
  void InputText(std::string_view utf8);  // typed characters
  void InputMnemonic(char32_t letter);     // Alt and a letter: the button with that mnemonic
  void InputSelectAll();                   // Ctrl+A in an edit field
  void InputCut();                         // removes the selected text (after a copy)
  std::string SelectedText() const;        // of the focused edit field, for copying
  void InputClose();
  void InputCommand(int id, int code);     // a notification as the control would send it
  void InputTimers();                      // fires the timers that are due on the clock
  void ForceEnd(int result);               // ends without asking the handler

  bool IsOpen() const { return open_; }
  int Result() const { return result_; }
  bool Busy() const { return depth_ > 0; }  // inside a call to the handler
  int64_t NextTimer() const;                // due time of the next timer; INT64_MAX when none
  const DialogSpec& Spec() const { return spec_; }
  DialogHandler& Handler() { return handler_; }
  // An edit field holds at most this many bytes, as an edit control of the platform has a
  // limit: characters typed or put in beyond it are refused, so that a keystroke's work (the
  // field drawn, its text measured) stays bounded.
  static constexpr size_t kMaxEditText = 4096;
  // Sets the text of an edit field as the user's typing does: clears it, then appends each
  // character, each change a kTextChange. For scripts.
  void TypeText(int id, std::string_view text, bool clearFirst);
  // Picks a drop-down entry as the user does, with its kSelectionChange. For scripts.
  void ChooseEntry(int id, int index);
  // The client point at the centre of a control.
  Point Centre(int id) const;
  ControlKind Kind(int id) const;
  int ItemCount(int id) const;  // entries of a drop-down list

  // ---- Dialog
  void MoveControl(int id, Box box) override;
  Box ControlBox(int id) const override;
  bool HasControl(int id) const override;
  void SetText(int id, std::string_view text) override;
  std::string Text(int id) const override;
  void SetPicture(int id, int picture) override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void AddListItem(int id, std::string_view text) override;
  void SetSelection(int id, int index) override;
  int Selection(int id) const override;
  void SetTooltip(int id, std::string_view text) override;
  void Invalidate(Box box = {}) override;
  void PaintNow() override;
  void DrawNow(Box box, const std::function<void(Canvas&)>& draw) override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void SetCursor(Cursor cursor) override;
  void StartTimer(int timerId, int milliseconds) override;
  void StopTimer(int timerId) override;
  void PostCommand(int id) override;
  void PostMouseMove(Point p) override;
  void End(int result) override;
  void Focus(int id) override;
  int FocusedControl() const override { return focus_; }
  bool FocusShown(int id) const override { return cues_ && focus_ == id && id != 0; }
  const Bitmap& Picture() const override { return frame_; }

 private:
  static std::optional<DialogKey> HandlerKey(Key key, Modifiers m);
  struct Control {
    ControlSpec spec;
    Box box;
    std::string text;
    int picture = 0;
    bool enabled = true;
    std::vector<std::string> items;
    int selection = -1;
    std::string tooltip;
    // Edit fields: caret and selection anchor as byte offsets, horizontal scroll in pixels.
    size_t caret = 0;
    size_t anchor = 0;
    int scroll = 0;
  };
  struct Timer {
    int id = 0;
    bool internal = false;  // the toolkit's own (tooltip, caret); not the handler's
    int period = 0;
    int64_t due = 0;
    uint64_t order = 0;
  };
  struct Posted {
    bool isCommand = true;
    int id = 0;
    Point p;
  };
  // The open list of a drop-down.
  struct OpenList {
    int control = 0;  // 0: closed
    Box box;          // border included
    int top = 0;      // first entry shown
    int rows = 0;
    int hover = -1;
    bool scrollBar = false;
    bool draggingThumb = false;
    int thumbGrab = 0;
  };

  Control* Find(int id);
  const Control* Find(int id) const;
  bool IsChildWindow(const Control& c) const;  // a control that takes the mouse itself
  Box OuterBox(const Control& c) const;        // the control's window, border included
  Control* ChildAt(Point p);                   // enabled child window under p

  template <typename F>
  void Dispatch(F&& f);
  void RunPosted();
  void Update();  // paints what is invalid and shows it

  void PaintArea(Box area);
  void PaintControl(Canvas& canvas, Control& c);
  void PaintButton(Canvas& canvas, const Control& c);
  void PaintEdit(Canvas& canvas, Control& c);
  void PaintDropDown(Canvas& canvas, const Control& c);
  void ComposeFrame(Box area);
  void PaintOpenList(Canvas& canvas) const;
  void PaintTooltip(Canvas& canvas) const;
  void ShowOverlayChange(Box before, Box after);

  void Command(int id, int code);
  void Click(Control& c);
  void SetFocusTo(int id, bool selectAll);
  void MoveFocus(bool backwards);
  void ShowCues();

  // Edit fields.
  void EditKey(Control& c, Key key, Modifiers m);
  void EditInsert(Control& c, std::string_view text);
  void EditReplaceSelection(Control& c, std::string_view text);
  size_t EditOffsetAt(const Control& c, int x) const;
  void EditScrollToCaret(Control& c);
  Box EditTextBox(const Control& c) const;

  void SelectAll(int id);

  // Drop-down lists.
  void OpenDropDown(Control& c);
  void CloseDropDown();
  void ListPress(Point p);
  void ListMove(Point p);
  void ListRelease(Point p);
  void ListScroll(int rows);
  void ListKey(Key key);
  void DropDownKey(Control& c, Key key, Modifiers m);
  void PickEntry(Control& c, int index, bool notifyAlways);
  int ListRowAt(Point p) const;
  Box ListThumb() const;

  // Tooltips.
  void TrackTooltip(Point p);
  void HideTooltip();

  void StartInternalTimer(int id, int milliseconds);
  void ArmTimer(int id, bool internal, int milliseconds);
  void InternalTimer(int id);
  void UpdateCursor(Point p);
  void RestartCaretBlink();

  DialogSpec spec_;
  DialogHandler& handler_;
  WindowHost& host_;
  std::vector<Control> controls_;  // in the spec's order (tab order)
  Bitmap back_;   // the client area with the controls
  Bitmap frame_;  // back_ with the open list and the tooltip over it
  Box dirty_;
  bool open_ = false;
  bool opened_ = false;
  int result_ = -1;
  int depth_ = 0;
  std::deque<Posted> posted_;
  std::vector<Timer> timers_;
  uint64_t timerOrder_ = 0;

  // Mouse.
  bool captured_ = false;   // the handler holds the capture
  int buttonHeld_ = 0;      // 0 none, 1 left, 2 right
  int pressed_ = 0;         // the button control being pressed
  bool pressedInside_ = false;
  int selecting_ = 0;       // the edit field whose text is being selected with the mouse
  Point pointer_;
  Cursor handlerCursor_ = Cursor::Arrow;
  Cursor shownCursor_ = Cursor::Arrow;

  // Keyboard.
  int focus_ = 0;
  bool cues_ = false;
  bool caretOn_ = true;

  OpenList list_;
  bool listFromField_ = false;    // the press that opened the list is still held
  bool listPressInRows_ = false;  // the held press began on an entry

  // Tooltip.
  int tipControl_ = 0;  // the control the pointer rests on
  bool tipShown_ = false;
  Point tipAt_;
  Box tipBox_;
};

}  // namespace vx::ui
