// The desktop backend: each dialog is an FLTK window of its client size that shows the
// dialog's picture and hands the mouse, the keyboard, the close button and the timers to it.
// The standard boxes are FLTK's: a colour chooser with the caller's custom colours, the file
// chooser with a preview box, and the message boxes.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>

#include "platform/ui/backends.h"

namespace vx::ui {

namespace {

// The longest the event loops wait for an event. A timer's handler may end its dialog (the
// progress box ends itself when its job is done); FLTK then waits on for the next event, and
// the box would stay on the screen until the pointer moved.
constexpr double kLongestWait = 0.05;

// A steady clock, so that timers do not jump when the system time is changed.
int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An FLTK picture of a bitmap (for cursors and previews).
std::unique_ptr<Fl_RGB_Image> ToImage(const Bitmap& bitmap, std::vector<unsigned char>& store) {
  // The image refers to these bytes without copying them, so `store` must outlive the returned
  // image and must not be resized while that image is in use.
  store.resize(bitmap.pixels.size() * 4);
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const uint32_t p = bitmap.pixels[i];
    // Bitmaps hold 0xAARRGGBB while FLTK wants the bytes red, green, blue, alpha: 0x80FF2010 is
    // stored as FF 20 10 80.
    store[i * 4] = static_cast<unsigned char>(p >> 16);
    store[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
    store[i * 4 + 2] = static_cast<unsigned char>(p);
    store[i * 4 + 3] = static_cast<unsigned char>(p >> 24);
  }
  return std::make_unique<Fl_RGB_Image>(store.data(), bitmap.width, bitmap.height, 4);
}

// Places a window the way dialogs are placed: centred across the screen, a third of the way
// down, and kept on the screen.
void Place(Fl_Window& window) {
  // A 400 by 300 window on a 1920 by 1080 screen lands at (760, 260). A window larger than the
  // screen would get a negative position, so it starts at 0 and its top left corner stays
  // reachable.
  const int x = std::max(0, (Fl::w() - window.w()) / 2);
  const int y = std::max(0, (Fl::h() - window.h()) / 3);
  window.position(x, y);
}

// Centres a box over the window it serves (the screen without one), kept on the screen.
void CentreOver(Fl_Window& window, const Fl_Window* owner) {
  const int left = owner != nullptr ? owner->x() : 0, top = owner != nullptr ? owner->y() : 0;
  const int width = owner != nullptr ? owner->w() : Fl::w(), height = owner != nullptr ? owner->h() : Fl::h();
  const int x = std::clamp(left + (width - window.w()) / 2, 0, std::max(0, Fl::w() - window.w()));
  const int y = std::clamp(top + (height - window.h()) / 2, 0, std::max(0, Fl::h() - window.h()));
  window.position(x, y);
}

// One dialog on screen. FLTK events go into `core` through the Input calls, and core answers
// through the WindowHost overrides (Show, ShowCursor, TimersChanged). All controls live in the
// picture core paints; the window has no FLTK child widgets for them.
class DesktopWindow final : public Fl_Double_Window, public WindowHost {
 public:
  DesktopWindow(const DialogSpec& spec, DialogHandler& handler, bool modal)
      : Fl_Double_Window(spec.width, spec.height), core(spec, handler, *this), modal_(modal) {
    copy_label(spec.caption.c_str());
    // Equal minimum and maximum sizes keep the user from resizing the window, whose picture has a
    // fixed size.
    size_range(spec.width, spec.height, spec.width, spec.height);
    // An FLTK window becomes the current group when constructed. Without this, widgets created
    // later would be added to this window as children.
    end();
    // Replaces FLTK's default action of hiding the window: the close button becomes a request to
    // the handler, which decides whether the dialog ends.
    callback([](Fl_Widget* w, void*) { static_cast<DesktopWindow*>(w)->core.InputClose(); });
    Place(*this);
  }
  // A timeout still pending would otherwise call OnTimeout with a pointer to a destroyed window.
  ~DesktopWindow() override { Fl::remove_timeout(OnTimeout, this); }

  bool modal() const { return modal_; }

  int64_t Now() const override { return SteadyMilliseconds(); }

  void TimersChanged() override {
    // One FLTK timeout serves all the dialog's timers. The old one is dropped first, as
    // add_timeout would add a second beside it, and the new one is set for the earliest due time.
    Fl::remove_timeout(OnTimeout, this);
    const int64_t next = core.NextTimer();
    if (next == INT64_MAX) return;
    // A timer already overdue gives a negative wait, which is raised to 0 so that it fires at the
    // next turn of the event loop.
    Fl::add_timeout(static_cast<double>(std::max<int64_t>(0, next - Now())) / 1000.0, OnTimeout, this);
  }

  // The changed box is not used: the whole window is marked and draw() sends the full picture
  // again.
  void Show(Box) override {
    redraw();
    // A long operation on the dialog's thread (a render, an export) shows its changes at once.
    if (core.Busy() && shown()) Fl::flush();
  }

  void ShowCursor(Cursor c) override {
    switch (c) {
      case Cursor::Arrow: cursor(FL_CURSOR_DEFAULT); break;
      case Cursor::Wait: cursor(FL_CURSOR_WAIT); break;
      case Cursor::IBeam: cursor(FL_CURSOR_INSERT); break;
      case Cursor::OpenHand: HandCursor(108, FL_CURSOR_HAND); break;
      case Cursor::ClosedHand: HandCursor(107, FL_CURSOR_MOVE); break;
    }
    // While a handler runs the event loop does not turn, so a wait cursor would otherwise appear
    // after the work it announces.
    if (core.Busy()) Fl::flush();
  }

  bool CaretBlinks() const override { return true; }

  void draw() override {
    const Bitmap& picture = core.Picture();
    // Alpha is dropped, as the window is opaque: 0xFF112233 becomes the bytes 11 22 33. The buffer
    // is a member so that repaints reuse its memory.
    rgb_.resize(picture.pixels.size() * 3);
    for (size_t k = 0; k < picture.pixels.size(); ++k) {
      const uint32_t p = picture.pixels[k];
      rgb_[k * 3] = static_cast<unsigned char>(p >> 16);
      rgb_[k * 3 + 1] = static_cast<unsigned char>(p >> 8);
      rgb_[k * 3 + 2] = static_cast<unsigned char>(p);
    }
    fl_draw_image(rgb_.data(), 0, 0, picture.width, picture.height, 3, 0);
  }

  int handle(int event) override;

  DialogCore core;

 private:
  static void OnTimeout(void* data) {
    auto* window = static_cast<DesktopWindow*>(data);
    // A dialog whose handler is busy (a box of its own is open) gets its timers afterwards.
    if (window->core.Busy()) {
      // InputTimers returns at once while a handler runs and would not arm the timeout again, so
      // the timers would stop. Looking again every 50 ms keeps them going.
      Fl::add_timeout(0.05, OnTimeout, data);
      return;
    }
    // InputTimers ends by calling TimersChanged, which sets the timeout for the next due timer.
    window->core.InputTimers();
  }

  void HandCursor(int resource, Fl_Cursor fallback) {
    const Bitmap& picture = ResourceBitmap(resource);
    // A picture of zero width means the resource gave nothing to show, and FLTK's own cursor takes
    // its place.
    if (picture.width == 0) {
      cursor(fallback);
      return;
    }
    std::vector<unsigned char> store;
    std::unique_ptr<Fl_RGB_Image> image = ToImage(picture, store);
    // The pair (8, 8) is the hot spot, the pixel of the picture that marks the pointer's position.
    cursor(image.get(), 8, 8);
  }

  bool modal_;
  std::vector<unsigned char> rgb_;
};

// Translates an FLTK key code. When `known` comes back false the returned Key::Enter is a mere
// filler, so callers must test `known` before using the result.
Key MapKey(int key, bool& known) {
  known = true;
  switch (key) {
    case FL_Enter:
    case FL_KP_Enter: return Key::Enter;
    case FL_Escape: return Key::Escape;
    case FL_Tab: return Key::Tab;
    case FL_Up: return Key::Up;
    case FL_Down: return Key::Down;
    case FL_Left: return Key::Left;
    case FL_Right: return Key::Right;
    case FL_Home: return Key::Home;
    case FL_End: return Key::End;
    case FL_Page_Up: return Key::PageUp;
    case FL_Page_Down: return Key::PageDown;
    case FL_BackSpace: return Key::Backspace;
    case FL_Delete: return Key::Delete;
    // Space counts as a known key so that it can press a focused button. DialogCore::EditKey
    // inserts the blank in an edit field, and since handle() returns after InputKey it is not
    // typed a second time through InputText.
    case ' ': return Key::Space;
    case FL_F + 4: return Key::F4;
    default: known = false; return Key::Enter;
  }
}

int DesktopWindow::handle(int event) {
  const Point p{Fl::event_x(), Fl::event_y()};
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() == FL_MIDDLE_MOUSE) return 1;
      core.InputPress(p, Fl::event_button() == FL_RIGHT_MOUSE, Fl::event_state(FL_CTRL) != 0);
      return 1;
    case FL_DRAG:
    case FL_MOVE:
      core.InputMove(p);
      return 1;
    case FL_RELEASE:
      if (Fl::event_button() == FL_MIDDLE_MOUSE) return 1;
      core.InputRelease(p, Fl::event_button() == FL_RIGHT_MOUSE);
      return 1;
    case FL_MOUSEWHEEL:
      core.InputWheel(p, Fl::event_dy());
      return 1;
    case FL_ENTER:
    case FL_LEAVE:
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_PASTE:
      core.InputText(Fl::event_text());
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
      const int key = Fl::event_key();
      const bool ctrl = Fl::event_state(FL_CTRL) != 0;
      const bool alt = Fl::event_state(FL_ALT) != 0;
      const bool shift = Fl::event_state(FL_SHIFT) != 0;
      if (ctrl && key == 'z') {
        core.InputKey(Key::Undo, {shift, ctrl, alt});
        return 1;
      }
      if (ctrl && key == 'a') {
        core.InputSelectAll();
        return 1;
      }
      if (ctrl && (key == 'c' || key == 'x')) {
        const std::string text = core.SelectedText();
        if (!text.empty()) Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
        if (key == 'x') core.InputCut();
        return 1;
      }
      if (ctrl && key == 'v') {
        Fl::paste(*this, 1);
        return 1;
      }
      bool known = false;
      const Key mapped = MapKey(key, known);
      if (alt && !known && key < 128) {
        core.InputMnemonic(static_cast<char32_t>(key));
        return 1;
      }
      if (known) {
        core.InputKey(mapped, {shift, ctrl, alt});
        return 1;
      }
      if (!ctrl && !alt && Fl::event_length() > 0) core.InputText(Fl::event_text());
      return 1;
    }
    default:
      return Fl_Double_Window::handle(event);
  }
}

// FLTK lays its colour chooser out with a value column 55 pixels wide, which clips the mode
// menu's words; the column is made 90 wide, and the value slider and the colour area move
// over for it.
void WidenValueColumn(Fl_Color_Chooser& chooser) {
  constexpr int kColumn = 90, kSlider = 20, kGap = 5;
  const int left = chooser.x(), right = chooser.x() + chooser.w();
  for (int i = 0; i < chooser.children(); ++i) {
    Fl_Widget* c = chooser.child(i);
    if (c->x() == left) {
      c->resize(left, c->y(), right - kColumn - kSlider - 2 * kGap - left, c->h());  // colour area
    } else if (c->w() == kSlider) {
      c->resize(right - kColumn - kSlider - kGap, c->y(), kSlider, c->h());  // value slider
    } else {
      c->resize(right - kColumn, c->y(), kColumn, c->h());  // the menu and the three values
    }
  }
}

// The colour chooser: FLTK's wheel and value fields (with their mode menu: bytes, hex,
// fractions, HSV), a hex field, the old colour beside the new one (a click on the old one takes
// it back), the caller's 16 custom colours, "Add to custom colours", OK and Cancel.
class ColourBox {
 public:
  ColourBox(Colour& colour, std::array<Colour, 16>& custom, std::string_view prompt)
      : colour_(colour), custom_(custom), old_(colour), window_(380, 330, "Colour") {
    prompt_ = std::string(prompt);
    window_.begin();
    auto* label = new Fl_Box(10, 6, 360, 20);
    label->copy_label(prompt_.c_str());
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    chooser_ = new Fl_Color_Chooser(10, 28, 360, 150);
    chooser_->rgb(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    chooser_->mode(1);  // the values as bytes, 0 to 255
    WidenValueColumn(*chooser_);
    chooser_->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->Changed(false); }, this);
    hex_ = new Fl_Input(50, 188, 80, 24, "Hex:");
    hex_->maximum_size(7);
    hex_->when(FL_WHEN_CHANGED);
    hex_->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->HexTyped(); }, this);
    auto* swatchLabel = new Fl_Box(140, 188, 76, 24, "Old, new:");
    swatchLabel->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
    oldSwatch_ = new Fl_Button(220, 188, 40, 24);
    oldSwatch_->box(FL_DOWN_BOX);
    oldSwatch_->color(fl_rgb_color(old_.r, old_.g, old_.b));
    oldSwatch_->tooltip("The colour before: click to take it back");
    oldSwatch_->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->TakeOld(); }, this);
    newSwatch_ = new Fl_Box(260, 188, 40, 24);
    newSwatch_->box(FL_DOWN_BOX);
    auto* customLabel = new Fl_Box(10, 222, 200, 16, "Custom colours:");
    customLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    for (int i = 0; i < 16; ++i) {
      auto* swatch = new Fl_Button(10 + (i % 8) * 22, 240 + (i / 8) * 22, 20, 20);
      swatch->box(FL_DOWN_BOX);
      swatch->callback(OnSwatch, this);
      swatch->user_data(this);
      swatches_[static_cast<size_t>(i)] = swatch;
      Paint(i);
    }
    auto* add = new Fl_Button(196, 240, 174, 42, "&Add to custom\ncolours");
    add->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->Add(); }, this);
    auto* ok = new Fl_Return_Button(220, 296, 72, 24, "OK");
    ok->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->Close(true); }, this);
    auto* cancel = new Fl_Button(298, 296, 72, 24, "Cancel");
    cancel->callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->Close(false); }, this);
    window_.end();
    window_.set_modal();
    window_.callback([](Fl_Widget*, void* d) { static_cast<ColourBox*>(d)->Close(false); }, this);
    Changed(false);
    Place(window_);
  }

  bool Run() {
    Fl_Window* owner = Fl::first_window();
    window_.show();
    CentreOver(window_, owner);
    while (window_.shown()) Fl::wait(kLongestWait);
    return taken_;
  }

 private:
  static void OnSwatch(Fl_Widget* w, void* data) {
    auto* box = static_cast<ColourBox*>(data);
    for (size_t i = 0; i < box->swatches_.size(); ++i) {
      if (box->swatches_[i] != w) continue;
      box->slot_ = static_cast<int>(i);
      box->Show(box->custom_[i]);
    }
  }
  void Show(const Colour& c) {
    chooser_->rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    Changed(false);
  }
  // The chooser's colour changed: the new swatch follows, and the hex field unless it is
  // what the user is typing.
  void Changed(bool fromHex) {
    const Colour c = Current();
    newSwatch_->color(fl_rgb_color(c.r, c.g, c.b));
    newSwatch_->redraw();
    if (fromHex) return;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    hex_->value(text);
  }
  // Six hexadecimal digits, with or without '#', set the colour; anything else waits for more.
  void HexTyped() {
    std::string text = hex_->value();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    chooser_->rgb(((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
    Changed(true);
  }
  void TakeOld() { Show(old_); }
  void Paint(int i) {
    const Colour& c = custom_[static_cast<size_t>(i)];
    swatches_[static_cast<size_t>(i)]->color(fl_rgb_color(c.r, c.g, c.b));
    swatches_[static_cast<size_t>(i)]->redraw();
  }
  Colour Current() const {
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v * 255.0 + 0.5), 0, 255)); };
    return {byte(chooser_->r()), byte(chooser_->g()), byte(chooser_->b()), 255};
  }
  void Add() {
    custom_[static_cast<size_t>(slot_)] = Current();
    Paint(slot_);
    slot_ = (slot_ + 1) % 16;
  }
  void Close(bool take) {
    if (take) colour_ = Current();
    taken_ = take;
    window_.hide();
  }

  Colour& colour_;
  std::array<Colour, 16>& custom_;
  const Colour old_;
  Fl_Double_Window window_;
  std::string prompt_;
  Fl_Color_Chooser* chooser_ = nullptr;
  Fl_Input* hex_ = nullptr;
  Fl_Button* oldSwatch_ = nullptr;
  Fl_Box* newSwatch_ = nullptr;
  std::array<Fl_Button*, 16> swatches_{};
  int slot_ = 0;
  bool taken_ = false;
};

// The preview beside the file list: shows what the request's preview hook paints.
class PreviewBox final : public Fl_Box {
 public:
  // Keeps a reference to the request, which must outlive the box. The 8 extra pixels are a 4-pixel
  // border on each side, matching the offset in draw().
  PreviewBox(const FileRequest& request)
      : Fl_Box(0, 0, request.previewWidth + 8, request.previewHeight + 8), request_(request) {
    picture_ = {request.previewWidth, request.previewHeight,
                std::vector<uint32_t>(static_cast<size_t>(request.previewWidth) * static_cast<size_t>(request.previewHeight), 0xFFFFFFFFu)};
    box(FL_DOWN_BOX);
    label("Preview");
    align(FL_ALIGN_TOP_LEFT);
    image_ = ToImage(picture_, store_);
  }
  void Select(const std::string& path) {
    // The chooser may report the same file more than once; the preview is painted again just for a
    // new path.
    if (path == shown_) return;
    shown_ = path;
    // Reset to white first, so that a folder, a missing file or a hook that paints a part of the
    // picture does not leave the previous preview behind.
    std::fill(picture_.pixels.begin(), picture_.pixels.end(), 0xFFFFFFFFu);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) request_.preview(path, picture_);
    // A new image object is needed because FLTK may keep a drawn copy of the old one and would not
    // notice changed bytes.
    image_ = ToImage(picture_, store_);
    redraw();
  }
  void draw() override {
    Fl_Box::draw();
    if (image_) image_->draw(x() + 4, y() + 4);
  }

 private:
  const FileRequest& request_;
  Bitmap picture_;
  std::string shown_;
  // Declared before image_ so that it is destroyed after it: the image points into these bytes.
  std::vector<unsigned char> store_;
  std::unique_ptr<Fl_RGB_Image> image_;
};

// The file name part of a path ("" for a folder).
std::string FileNamePartOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The chooser's name field. FLTK's completes names as they are typed, and typing on over the
// completion mangles a path; and it takes a name without a folder in the program's current
// folder. Here the field is read when Enter is pressed, and such a name is put in the folder
// the chooser shows.
struct NameField {
  Fl_File_Chooser* chooser;
  Fl_Callback* original = nullptr;
  void* data = nullptr;

  void Take(Fl_File_Input* field) {
    original = field->callback();
    data = field->user_data();
    field->callback(OnEnter, this);
    field->when(FL_WHEN_ENTER_KEY_ALWAYS);
  }
  static void OnEnter(Fl_Widget* widget, void* self) {
    auto* me = static_cast<NameField*>(self);
    auto* field = static_cast<Fl_File_Input*>(widget);
    const std::string text = field->value() != nullptr ? field->value() : "";
    if (!text.empty() && text.front() != '/' && me->chooser->directory() != nullptr) {
      field->value((std::filesystem::path(me->chooser->directory()) / text).c_str());
    }
    if (me->original != nullptr) me->original(widget, me->data);
  }
};

// The first widget of a kind inside a window of FLTK's (its standard boxes keep them private).
template <typename W>
W* Find(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (auto* found = dynamic_cast<W*>(child)) return found;
    if (Fl_Group* inner = child->as_group()) {
      if (W* found = Find<W>(*inner)) return found;
    }
  }
  return nullptr;
}

// The save dialog's name, put back after the folder whenever the choice becomes a folder.
struct SaveName {
  Fl_File_Chooser* chooser;
  std::string name;
  Fl_Window* window = nullptr;  // the chooser's, once shown
  void Follow(Fl_File_Chooser* fc) {
    const char* value = fc->value();
    if (value == nullptr) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(value, ec)) {
      if (!FileNamePartOf(value).empty()) name = FileNamePartOf(value);
      return;
    }
    if (name.empty()) return;
    const std::string path = (std::filesystem::path(value) / name).string();
    fc->value(path.c_str());
    // The chooser disables its OK button inside a folder, after this call, until a name is
    // typed; there is one.
    if (Fl_Widget* ok = window != nullptr ? Find<Fl_Return_Button>(*window) : nullptr) {
      Fl::add_timeout(0.0, Activate, ok);
    }
  }
  static void Activate(void* widget) { static_cast<Fl_Widget*>(widget)->activate(); }
  ~SaveName() {
    if (Fl_Widget* ok = window != nullptr ? Find<Fl_Return_Button>(*window) : nullptr) Fl::remove_timeout(Activate, ok);
  }
};

class Desktop final : public Backend {
 public:
  Desktop() {
    Fl::scheme("gtk+");
    Fl::visual(FL_RGB);
  }

  int RunDialog(const DialogSpec& spec, DialogHandler& handler) override {
    auto window = std::make_unique<DesktopWindow>(spec, handler, true);
    window->core.Open();
    window->show();
    while (window->core.IsOpen()) {
      Fl::wait(kLongestWait);
      Reap();
    }
    window->hide();
    const int result = window->core.Result();
    handler.OnEnd(window->core, result);
    Fl::flush();
    return result;
  }

  // The window is stored before Open because OnInit may already look for it or open further
  // dialogs. The returned pointer is valid until Reap destroys the window, after OnEnd.
  Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler) override {
    modeless_.push_back(std::make_unique<DesktopWindow>(spec, handler, false));
    DesktopWindow& window = *modeless_.back();
    window.core.Open();
    window.show();
    return &window.core;
  }

  void CloseModeless(Dialog* dialog) override {
    for (auto& w : modeless_) {
      // ForceEnd works even while a handler of that dialog is running. In that case the Reap below
      // skips the window and a later one removes it.
      if (&w->core == dialog) w->core.ForceEnd(0);
    }
    Reap();
  }

  bool ChooseColour(Colour& colour, std::array<Colour, 16>& custom, std::string_view prompt) override {
    ColourBox box(colour, custom, prompt);
    return box.Run();
  }

  std::optional<std::string> ChooseFile(const FileRequest& request) override {
    std::string filter;
    for (const FileFilter& f : request.filters) {
      // FLTK reads the pattern from the parentheses of "Name (*.ext)", one filter a tab.
      if (!filter.empty()) filter.push_back('\t');
      filter.append(f.description);
      if (f.description.find('(') == std::string::npos) filter.append(" (").append(f.pattern).append(")");
    }
    if (filter.empty()) filter.push_back('*');
    std::string start = request.folder.empty() ? "." : request.folder;
    Fl_File_Chooser chooser(start.c_str(), filter.c_str(),
                            request.save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE,
                            request.title.c_str());
    chooser.preview(0);
    chooser.previewButton->hide();  // FLTK's own image preview; ours is the hook's
    // A bare name would be taken in the current folder: the suggestion starts in the folder.
    if (!request.fileName.empty()) {
      std::string suggested = request.fileName;
      if (!request.folder.empty() && suggested.front() != '/') {
        suggested = (std::filesystem::path(request.folder) / suggested).string();
      }
      chooser.value(suggested.c_str());
    }
    // A save dialog keeps the name when the user goes into another folder (FLTK's chooser
    // would drop it at a double-click on the folder): the name is put after the new folder.
    SaveName saveName{&chooser, FileNamePartOf(request.fileName)};
    NameField nameField{&chooser};
    if (request.save) {
      chooser.callback([](Fl_File_Chooser* fc, void* data) { static_cast<SaveName*>(data)->Follow(fc); }, &saveName);
    }
    std::unique_ptr<PreviewBox> preview;
    if (!request.save && request.preview && request.previewWidth > 0 && request.previewHeight > 0) {
      preview = std::make_unique<PreviewBox>(request);
      chooser.add_extra(preview.get());
      chooser.callback(
          [](Fl_File_Chooser* fc, void* data) {
            if (const char* path = fc->value()) static_cast<PreviewBox*>(data)->Select(path);
          },
          preview.get());
    }
    Fl_Window* owner = Fl::first_window();
    chooser.show();
    // The chooser puts itself under the pointer; it belongs centred over the dialog it serves.
    if (Fl_Window* shown = Fl::first_window(); shown != nullptr && shown != owner) {
      CentreOver(*shown, owner);
      // Its name field completes names as they are typed, and typing on over the completion
      // mangles a path: the field is read when Enter is pressed.
      if (auto* field = Find<Fl_File_Input>(*shown)) nameField.Take(field);
      saveName.window = shown;
    }
    while (chooser.shown()) Fl::wait(kLongestWait);
    chooser.add_extra(nullptr);
    if (chooser.value() == nullptr || chooser.count() == 0) return std::nullopt;
    std::string path = chooser.value();
    // A name typed without a folder is in the folder the chooser shows.
    if (!path.empty() && path.front() != '/' && chooser.directory() != nullptr) {
      path = (std::filesystem::path(chooser.directory()) / path).string();
    }
    if (request.save) {
      path = WithDefaultExtension(path, request.defaultExtension);
      std::error_code ec;
      if (request.confirmReplace && std::filesystem::exists(path, ec)) {
        fl_message_title(request.title.c_str());
        if (fl_choice("%s already exists.\nDo you want to replace it?", "No", "Yes", nullptr, path.c_str()) != 1) {
          return std::nullopt;
        }
      }
    }
    return path;
  }

  bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override {
    // FLTK needs zero-terminated strings, which a string_view does not promise.
    const std::string message(text);
    const std::string title(caption);
    fl_message_title(title.c_str());
    switch (kind) {
      case MessageKind::Information:
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        fl_message("%s", message.c_str());
        return true;
      case MessageKind::Warning:
        fl_alert("%s", message.c_str());
        return true;
      case MessageKind::Question:
        return fl_choice("%s", "No", "Yes", nullptr, message.c_str()) == 1;
    }
    return false;
  }

 private:
  // Closed modeless dialogs go once no call into them is running.
  void Reap() {
    for (size_t i = 0; i < modeless_.size();) {
      DesktopWindow& w = *modeless_[i];
      // A dialog whose handler is still on the call stack must stay, since that handler returns
      // into its core. It is looked at again on the next Reap.
      if (w.core.IsOpen() || w.core.Busy()) {
        ++i;
        continue;
      }
      // Taken out of the list before OnEnd, because the handler may open or close other modeless
      // dialogs and so change modeless_. The window itself is destroyed at the end of this pass,
      // once OnEnd has returned.
      std::unique_ptr<DesktopWindow> owned = std::move(modeless_[i]);
      modeless_.erase(modeless_.begin() + static_cast<ptrdiff_t>(i));
      owned->hide();
      owned->core.Handler().OnEnd(owned->core, owned->core.Result());
    }
  }

  std::vector<std::unique_ptr<DesktopWindow>> modeless_;
};

}  // namespace

bool DisplayAvailable() {
  // Tried once per process and remembered, so a change of DISPLAY after the first call has no
  // effect.
  static const bool available = [] {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    ::Display* display = XOpenDisplay(name);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
  }();
  return available;
}

Backend* DesktopBackend() {
  if (!DisplayAvailable()) return nullptr;
  // Built on the first call that finds a display. The check has to come first, since the
  // constructor already asks FLTK for a visual.
  static Desktop desktop;
  return &desktop;
}

}  // namespace vx::ui
