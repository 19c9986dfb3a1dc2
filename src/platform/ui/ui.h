// The toolkit facade the dialogs are written against. The dialog code never names a toolkit:
// it creates a Dialog from a list of controls, paints into a software Canvas and reacts to the
// events of a DialogHandler. Two backends carry it: the desktop one shows the dialog in a real
// window and takes events from the user; the headless one plays a script of user actions on a
// virtual clock and can write a screenshot of the dialog. Both paint through the same Canvas, so
// a screenshot shows exactly what the window shows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::ui {

struct Point {
  int x = 0;
  int y = 0;
};

// A rectangle in client pixels; right and bottom are exclusive.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
};

// Pixels in rows, 0xAARRGGBB each.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// A picture of the program's resources, by its resource number (background 239, tracks 101 and
// 102, thumb 120, icons, logo 183, dots 202..216, frames, cursors...). Empty when unknown.
const Bitmap& ResourceBitmap(int id);

enum class Font {
  Dialog,      // the dialog's own text: buttons, fields, menu (8 points, 11 pixels high)
  Label,       // slider labels and the settings-name line (11 pixels high)
  Small,       // tooltips, captions
  Bold,        // headings in the auxiliary boxes
};

enum class Align { Left, Centre, Right };

// Drawing into a bitmap, clipped to a box.
class Canvas {
 public:
  explicit Canvas(Bitmap& target);
  void SetClip(Box clip);  // intersected with the bitmap
  void ResetClip();
  Box Clip() const { return clip_; }
  void Fill(Box box, Colour colour);
  void Frame(Box box, Colour colour);  // one-pixel outline inside the box
  void Pixel(int x, int y, Colour colour);
  // Copies (alpha-blends, when the source has alpha) a bitmap or a part of it.
  void Draw(const Bitmap& bitmap, int x, int y);
  void Draw(const Bitmap& bitmap, Box source, int x, int y);
  // Text on one line; its top at box.top, aligned in the box horizontally.
  void Text(Box box, std::string_view text, Font font, Colour colour, Align align = Align::Left);
  static int TextWidth(std::string_view text, Font font);
  static int TextHeight(Font font);
  Bitmap& Target() { return target_; }

 private:
  Bitmap& target_;
  Box clip_;
};

enum class ControlKind {
  PushButton,    // a system button with a caption (OK, Cancel, the zoom percentage)
  IconButton,    // a system button showing a picture
  OwnerDrawn,    // a button the handler paints (colour buttons)
  Edit,          // a single-line edit field with a border
  DropDown,      // a drop-down list
  HiddenStatic,  // an invisible area the handler paints and hit-tests itself
  Picture,       // a visible static picture (the logo)
};

struct ControlSpec {
  int id = 0;
  ControlKind kind = ControlKind::HiddenStatic;
  Box box;               // client area
  std::string text;      // caption or initial text
  int picture = 0;       // resource number of an icon button's or picture's bitmap
  bool tabStop = false;
  bool isDefault = false;  // the default push button (Enter)
};

enum class Cursor { Arrow, Wait, OpenHand, ClosedHand, IBeam };

// Notification codes of OnCommand.
constexpr int kClicked = 0;        // a button click, or a command posted by the dialog itself
constexpr int kSelectionChange = 1;  // a drop-down list's new selection
constexpr int kTextChange = 768;   // an edit field's text changed

class Dialog;

// The keys a handler may take (OnKey): the arrows up and down, page up and down, and Ctrl+Z.
enum class DialogKey { Up, Down, PageUp, PageDown, Undo };

// What the dialog code implements. Every call comes on the dialog's thread.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual void OnInit(Dialog& dialog) = 0;
  // Paints the whole client area, or the part inside canvas.Clip().
  virtual void OnPaint(Dialog& dialog, Canvas& canvas) = 0;
  // Paints an owner-drawn control into its box.
  virtual void OnDrawItem(Dialog& /*dialog*/, int /*id*/, Canvas& /*canvas*/, bool /*pressed*/) {}
  virtual void OnCommand(Dialog& dialog, int id, int code) = 0;
  virtual void OnMouseDown(Dialog& /*dialog*/, Point /*p*/, bool /*right*/, bool /*ctrl*/) {}
  virtual void OnMouseMove(Dialog& /*dialog*/, Point /*p*/) {}
  virtual void OnMouseUp(Dialog& /*dialog*/, Point /*p*/, bool /*right*/) {}
  virtual void OnTimer(Dialog& /*dialog*/, int /*timerId*/) {}
  // The mouse wheel over the dialog (no list open): steps < 0 away from the user (up).
  virtual void OnWheel(Dialog& /*dialog*/, Point /*p*/, int /*steps*/) {}
  // A key the dialog may give a meaning of its own, before the standard handling; true when
  // taken. `focused` is the control with the focus (0: none).
  virtual bool OnKey(Dialog& /*dialog*/, int /*focused*/, DialogKey /*key*/) { return false; }
  // The window's close request; the usual answer is to act as Cancel.
  virtual void OnClose(Dialog& dialog) = 0;
  // The last call: the dialog has closed (End or CloseModeless) and is destroyed after it.
  virtual void OnEnd(Dialog& /*dialog*/, int /*result*/) {}
  // For scripts: the client point at which a press on slider `id` sets `value`, if it is one.
  virtual std::optional<Point> PointForValue(int /*id*/, int /*value*/) { return std::nullopt; }
};

struct DialogSpec {
  std::string caption;
  int width = 0;   // client size
  int height = 0;
  std::vector<ControlSpec> controls;
  bool modal = true;
};

// A dialog window. Created and run by RunDialog (modal) or OpenModeless; its methods are for the
// handler.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual void MoveControl(int id, Box box) = 0;
  virtual Box ControlBox(int id) const = 0;
  virtual bool HasControl(int id) const = 0;
  // Setting a text from the program sends no kTextChange; only the user's editing does.
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetPicture(int id, int picture) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void AddListItem(int id, std::string_view text) = 0;
  virtual void SetSelection(int id, int index) = 0;
  virtual int Selection(int id) const = 0;
  virtual void SetTooltip(int id, std::string_view text) = 0;  // shown while hovering
  // Marks a part of the client area for painting (the whole area when box is empty); the backend
  // calls OnPaint for it before the next event, or at once with PaintNow.
  virtual void Invalidate(Box box = {}) = 0;
  virtual void PaintNow() = 0;
  // Draws into the dialog's picture at once, outside OnPaint, clipped to box; the controls in
  // the box are painted again over it.
  virtual void DrawNow(Box box, const std::function<void(Canvas&)>& draw) = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // OnTimer(timerId) every `milliseconds` (at least 10) until StopTimer; restarts a running one.
  virtual void StartTimer(int timerId, int milliseconds) = 0;
  virtual void StopTimer(int timerId) = 0;
  virtual void PostCommand(int id) = 0;     // OnCommand(id, kClicked) once the current event ends
  virtual void PostMouseMove(Point p) = 0;  // OnMouseMove(p) once the current event ends
  virtual void End(int result) = 0;         // closes the dialog; RunDialog returns result
  virtual void Focus(int id) = 0;
  virtual int FocusedControl() const = 0;  // 0 when none
  // Whether an owner-drawn control should draw its focus frame: it has the focus and the user
  // has used the keyboard in this dialog (mouse users see no focus frames).
  virtual bool FocusShown(int id) const = 0;
  // The whole client area as it shows now, child controls and open lists included.
  virtual const Bitmap& Picture() const = 0;
};

// Shows a modal dialog until the handler calls End; returns End's result, or -1 when no dialog
// can be shown or a script error ended it.
int RunDialog(const DialogSpec& spec, DialogHandler& handler);
// Shows a dialog without blocking (about box, quick reference); it lives until it calls End or
// CloseModeless is called. Returns null when no dialog could be shown.
Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler);
void CloseModeless(Dialog* dialog);

// Standard boxes. Each returns false when the user cancelled.
bool ChooseColour(Colour& colour, std::array<Colour, 16>& customColours, std::string_view prompt);

struct FileFilter {
  std::string description;  // "Settings files (*.q9r)"
  std::string pattern;      // "*.q9r"
};
struct FileRequest {
  std::string title;
  std::string folder;        // start folder; empty: the current one
  std::string fileName;      // suggested name (save)
  std::string defaultExtension;  // appended when the name has none ("q9r")
  std::vector<FileFilter> filters;
  bool save = false;
  bool confirmReplace = false;  // save: ask before replacing an existing file
  // Open: called with the selected path whenever the selection changes, to paint a preview of it
  // into a bitmap of previewWidth x previewHeight shown beside the file list.
  std::function<void(const std::string& path, Bitmap& preview)> preview;
  int previewWidth = 0;
  int previewHeight = 0;
};
std::optional<std::string> ChooseFile(const FileRequest& request);

enum class MessageKind { Information, Warning, Question };
// Returns true for OK or Yes.
bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind);

// Which backend runs the dialogs: headless with a script, or the desktop.
bool DesktopAvailable();
// Runs the dialogs headless from a script of user actions (one action a line) instead of the
// desktop. Errors in the script end the dialog with an error; ScriptError() tells which.
// A script error closes every dialog as the window's close button does (OnClose, then -1 when
// the handler does not end it); file, colour and message boxes then answer "cancelled".
void UseHeadlessScript(std::string scriptText, std::string scriptName);
std::string ScriptError();  // "FILE:LINE: reason", empty when none
// Runs the dialogs the way the host's window (FilterRecord.platformData) says: on the desktop,
// headless from its script (script errors are also written into window->error), or not at all
// (null or hostWindowNone: RunDialog returns -1 and every box answers "cancelled").
void SetHostWindow(HostWindow* window);
#ifdef _WIN32
// Runs the dialogs on the desktop, a modal dialog owned by the host's window (a window handle,
// as an editor hands it in the filter record's platform data). False, and no dialogs at all,
// when the handle names no window.
bool SetHostWindowHandle(intptr_t window);
#endif

// The canvas's bitmap, clipped to the canvas's clip, as a DisplaySurface.
DisplaySurface SurfaceOf(Canvas& canvas);

// What the preview hands the host's displayPixels as its platformContext while the host draws
// into a canvas, for as long as this lives. On Linux: the canvas's DisplaySurface. On Windows: a
// memory device context (HDC) over a 32-bit top-down DIB section the size of the canvas, holding
// the canvas's pixels, its clip region the canvas's clip; when this ends, the DIB's pixels inside
// the clip go back into the canvas. Get() is null when no context could be made.
class DisplayContext {
 public:
  explicit DisplayContext(Canvas& canvas);
  ~DisplayContext();
  DisplayContext(const DisplayContext&) = delete;
  DisplayContext& operator=(const DisplayContext&) = delete;
  void* Get() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vx::ui
