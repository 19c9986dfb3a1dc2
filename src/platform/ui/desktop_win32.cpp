// The desktop backend on Windows: each dialog is a Win32 window of its client size that shows
// the dialog's picture with SetDIBitsToDevice and hands the mouse, the keyboard, the close
// button and the timers to it. A modal dialog is owned by the window that was active when it
// opened (the host's, when the host runs the filter from its window) and disables it while it
// runs. The standard boxes are the system's: the colour dialog with the caller's custom
// colours, the open and save dialogs (the open one with a preview box beside the file list),
// and the message boxes. Text crosses to the system as UTF-16.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>
#include <commdlg.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ui/backends.h"
#include "platform/ui/dialog_core.h"
#include "platform/ui/font.h"

namespace vx::ui {

namespace {

// The longest the event loops wait for a message. A timer's handler may end its dialog while
// no further message is coming; the loop then notices within this time.
constexpr DWORD kLongestWaitMs = 50;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kWindowClass[] = L"VellastrixDialog";

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// UTF-8 to UTF-16, with the canvas's reading of bytes that start no valid sequence (each is a
// Latin-1 character), so a window title shows the same characters as the dialog's own text.
std::wstring Wide(std::string_view utf8) {
  std::wstring wide;
  for (char32_t cp : CodePoints(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(cp));
    }
  }
  return wide;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide) {
  std::string utf8;
  auto put = [&utf8](char32_t cp) {
    if (cp < 0x80) {
      utf8.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = wide[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      put(0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return utf8;
}

// A path for the system's dialogs, with its own separators.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// Shows a bitmap of 0xAARRGGBB rows (on a little-endian word the bytes of a 32-bit DIB) at x, y.
void ShowBitmap(HDC dc, const Bitmap& bitmap, int x, int y) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bitmap.width;
  info.bmiHeader.biHeight = -bitmap.height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap.width), static_cast<DWORD>(bitmap.height), 0, 0, 0,
                    static_cast<UINT>(bitmap.height), bitmap.pixels.data(), &info, DIB_RGB_COLORS);
}

// A cursor made from one of the resource pictures, its hot spot at 8, 8; null without the picture.
HCURSOR CursorFrom(int resource) {
  const Bitmap& picture = ResourceBitmap(resource);
  if (picture.width == 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = picture.width;
  header.bV5Height = -picture.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  // The system wants premultiplied alpha in a 32-bit cursor.
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint32_t p = picture.pixels[i];
    const uint32_t a = p >> 24;
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    out[i] = (a << 24) | (scale((p >> 16) & 255) << 16) | (scale((p >> 8) & 255) << 8) | scale(p & 255);
  }
  HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, nullptr);
  ICONINFO icon{};
  icon.fIcon = FALSE;
  icon.xHotspot = 8;
  icon.yHotspot = 8;
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  HCURSOR cursor = CreateIconIndirect(&icon);
  DeleteObject(mask);
  DeleteObject(colour);
  return cursor;
}

HCURSOR CursorOf(Cursor c) {
  static HCURSOR openHand = CursorFrom(108);
  static HCURSOR closedHand = CursorFrom(107);
  switch (c) {
    case Cursor::Arrow: return LoadCursorW(nullptr, IDC_ARROW);
    case Cursor::Wait: return LoadCursorW(nullptr, IDC_WAIT);
    case Cursor::IBeam: return LoadCursorW(nullptr, IDC_IBEAM);
    case Cursor::OpenHand: return openHand != nullptr ? openHand : LoadCursorW(nullptr, IDC_HAND);
    case Cursor::ClosedHand: return closedHand != nullptr ? closedHand : LoadCursorW(nullptr, IDC_SIZEALL);
  }
  return LoadCursorW(nullptr, IDC_ARROW);
}

// The rectangle dialogs are placed in: the owner's client area on the screen, or the work
// area of the screen without one.
RECT ReferenceOf(HWND owner) {
  RECT r{};
  if (owner != nullptr && GetClientRect(owner, &r)) {
    POINT topLeft{r.left, r.top};
    ClientToScreen(owner, &topLeft);
    OffsetRect(&r, topLeft.x - r.left, topLeft.y - r.top);
    return r;
  }
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// Places a dialog the way dialogs are placed: centred across the reference, a third of the way
// down, kept on the screen.
void Place(HWND window, HWND owner) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  const RECT ref = ReferenceOf(owner);
  int x = ref.left + std::max(0, static_cast<int>(ref.right - ref.left) - w) / 2;
  int y = ref.top + std::max(0, static_cast<int>(ref.bottom - ref.top) - h) / 3;
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  if (x + w > screenW) x = std::max(0, screenW - w);
  if (y + h > screenH) y = std::max(0, screenH - h);
  SetWindowPos(window, nullptr, std::max(0, x), std::max(0, y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres a system box over the window that owns it (the screen without one), kept on the screen.
void CentreOverOwner(HWND box) {
  HWND owner = GetWindow(box, GW_OWNER);
  RECT ref{};
  if (owner == nullptr || !GetWindowRect(owner, &ref)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &ref, 0);
  RECT frame{};
  GetWindowRect(box, &frame);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  const int x = std::max(0, static_cast<int>(ref.left + (ref.right - ref.left - w) / 2));
  const int y = std::max(0, static_cast<int>(ref.top + (ref.bottom - ref.top - h) / 2));
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct KeyName {
  UINT vk;
  Key key;
};
constexpr KeyName kKeys[] = {
    {VK_RETURN, Key::Enter}, {VK_ESCAPE, Key::Escape}, {VK_TAB, Key::Tab},       {VK_UP, Key::Up},
    {VK_DOWN, Key::Down},    {VK_LEFT, Key::Left},     {VK_RIGHT, Key::Right},   {VK_HOME, Key::Home},
    {VK_END, Key::End},      {VK_PRIOR, Key::PageUp},  {VK_NEXT, Key::PageDown}, {VK_BACK, Key::Backspace},
    {VK_DELETE, Key::Delete}, {VK_SPACE, Key::Space},  {VK_F4, Key::F4},
};

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

std::string ClipboardText(HWND window) {
  std::string text;
  if (!OpenClipboard(window)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Narrow(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void SetClipboardText(HWND window, std::string_view utf8) {
  const std::wstring wide = Wide(utf8);
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  if (HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
    std::memcpy(GlobalLock(data), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(data);
    if (SetClipboardData(CF_UNICODETEXT, data) == nullptr) GlobalFree(data);
  }
  CloseClipboard();
}

class DesktopWindow final : public WindowHost {
 public:
  DesktopWindow(const DialogSpec& spec, DialogHandler& handler, HWND owner)
      : core(spec, handler, *this), owner_(owner) {
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT r{0, 0, spec.width, spec.height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    hwnd_ = CreateWindowExW(exStyle, kWindowClass, Wide(spec.caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            r.right - r.left, r.bottom - r.top, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (hwnd_ != nullptr) Place(hwnd_, owner);
  }
  ~DesktopWindow() override {
    if (hwnd_ != nullptr) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  HWND Owner() const { return owner_; }

  void Open() {
    core.Open();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
  }

  // Hides the window and gives the activation back to its owner before the window goes.
  void Hide() {
    if (owner_ != nullptr) EnableWindow(owner_, TRUE);
    if (hwnd_ != nullptr) {
      if (GetActiveWindow() == hwnd_ && owner_ != nullptr) SetActiveWindow(owner_);
      ShowWindow(hwnd_, SW_HIDE);
    }
  }

  int64_t Now() const override { return SteadyMilliseconds(); }

  void TimersChanged() override {
    const int64_t next = core.NextTimer();
    if (next == INT64_MAX) {
      KillTimer(hwnd_, kTimerId);
      return;
    }
    const int64_t delay = std::clamp<int64_t>(next - Now(), USER_TIMER_MINIMUM, INT_MAX);
    SetTimer(hwnd_, kTimerId, static_cast<UINT>(delay), nullptr);
  }

  void Show(Box changed) override {
    if (hwnd_ == nullptr) return;
    if (changed.Width() > 0 && changed.Height() > 0) {
      const RECT r{changed.left, changed.top, changed.right, changed.bottom};
      InvalidateRect(hwnd_, &r, FALSE);
    } else {
      InvalidateRect(hwnd_, nullptr, FALSE);
    }
    // A long operation on the dialog's thread (a render, an export) shows its changes at once.
    if (core.Busy()) UpdateWindow(hwnd_);
  }

  void ShowCursor(Cursor c) override {
    cursor_ = CursorOf(c);
    POINT p{};
    GetCursorPos(&p);
    if (WindowFromPoint(p) == hwnd_ || GetCapture() == hwnd_) ::SetCursor(cursor_);
  }

  bool CaretBlinks() const override { return true; }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      static_cast<DesktopWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
  }

  DialogCore core;

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool Key(WPARAM vk, bool alt);
  void Char(wchar_t unit);

  Point ClientPoint(LPARAM lParam) const { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

  // The window keeps the mouse while a button is held, so a drag that leaves it still ends in it.
  void Hold(bool press) {
    if (press) {
      ++buttons_;
      if (GetCapture() != hwnd_) SetCapture(hwnd_);
    } else if (buttons_ > 0 && --buttons_ == 0 && GetCapture() == hwnd_) {
      ReleaseCapture();
    }
  }

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HCURSOR cursor_ = LoadCursorW(nullptr, IDC_ARROW);
  int buttons_ = 0;
  int wheel_ = 0;           // wheel movement short of a whole step
  wchar_t highSurrogate_ = 0;  // the first half of a typed character beyond the basic plane
};

LRESULT DesktopWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      ShowBitmap(dc, core.Picture(), 0, 0);
      EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wParam != kTimerId) return 0;
      KillTimer(hwnd_, kTimerId);
      // A dialog whose handler is busy (a box of its own is open) gets its timers afterwards.
      if (core.Busy()) {
        SetTimer(hwnd_, kTimerId, kLongestWaitMs, nullptr);
        return 0;
      }
      core.InputTimers();
      if (core.IsOpen()) TimersChanged();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Hold(true);
      core.InputPress(ClientPoint(lParam), message == WM_RBUTTONDOWN, (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      Hold(false);
      core.InputRelease(ClientPoint(lParam), message == WM_RBUTTONUP);
      return 0;
    case WM_MOUSEMOVE:
      core.InputMove(ClientPoint(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd_) buttons_ = 0;
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd_, &p);
      // The system counts away from the user as positive; the dialog counts steps down.
      wheel_ += GET_WHEEL_DELTA_WPARAM(wParam);
      const int steps = wheel_ / WHEEL_DELTA;
      wheel_ -= steps * WHEEL_DELTA;
      if (steps != 0) core.InputWheel({p.x, p.y}, -steps);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(cursor_);
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
      if (Key(wParam, false)) return 0;
      break;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window as the system's shortcut does.
      if (wParam == VK_F4) break;
      if (Key(wParam, true)) return 0;
      return 0;  // no menu mode: the dialog has no menu
    case WM_SYSKEYUP:
      if (wParam == VK_MENU || wParam == VK_F10) return 0;
      break;
    case WM_CHAR:
      Char(static_cast<wchar_t>(wParam));
      return 0;
    case WM_SYSCHAR:
      return 0;  // taken by the Alt shortcuts in WM_SYSKEYDOWN
    case WM_CLOSE:
      if (!core.Busy()) core.InputClose();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// A key going down: the dialog's keys, the edit shortcuts and Alt shortcuts; false for keys
// that come as typed characters.
bool DesktopWindow::Key(WPARAM vk, bool alt) {
  const Modifiers m{Down(VK_SHIFT), Down(VK_CONTROL), alt};
  if (m.ctrl && !alt) {
    switch (vk) {
      case 'Z': core.InputKey(Key::Undo, m); return true;
      case 'A': core.InputSelectAll(); return true;
      case 'C':
      case 'X': {
        const std::string text = core.SelectedText();
        if (!text.empty()) SetClipboardText(hwnd_, text);
        if (vk == 'X') core.InputCut();
        return true;
      }
      case 'V': {
        const std::string text = ClipboardText(hwnd_);
        if (!text.empty()) core.InputText(text);
        return true;
      }
      default: break;
    }
  }
  for (const KeyName& k : kKeys) {
    if (k.vk == vk) {
      core.InputKey(k.key, m);
      return true;
    }
  }
  if (alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    core.InputMnemonic(static_cast<char32_t>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk));
    return true;
  }
  return m.ctrl;  // other Ctrl keys type nothing
}

// A typed character in UTF-16 units; the control characters of Enter, Tab, Backspace and
// Escape, and the space (a key of its own), came as keys.
void DesktopWindow::Char(wchar_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return;
  }
  std::wstring text;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate_ == 0) return;
    text = {highSurrogate_, unit};
  } else if (unit > L' ' && unit != 0x7F) {
    text = {unit};
  }
  highSurrogate_ = 0;
  if (!text.empty()) core.InputText(Narrow(text));
}

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DesktopWindow::Procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = nullptr;  // set by WM_SETCURSOR
    c.hbrBackground = nullptr;
    c.lpszClassName = kWindowClass;
    return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// The hook of the colour dialog: the caller's prompt as its title, centred over its owner.
UINT_PTR CALLBACK ColourHook(HWND box, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* request = reinterpret_cast<const CHOOSECOLORW*>(lParam);
    const auto* prompt = reinterpret_cast<const std::wstring*>(request->lCustData);
    if (prompt != nullptr && !prompt->empty()) SetWindowTextW(box, prompt->c_str());
    CentreOverOwner(box);
  }
  return 0;
}

// The preview beside the open dialog's file list: the child dialog that extends the system's
// dialog (its template is made in memory), with a label and a picture control the hook paints.
constexpr int kPreviewControl = 123;
constexpr int kPreviewLabel = 124;
constexpr int kStandardControls = 0x045F;  // stc32: where the system puts its own controls

struct PreviewState {
  const FileRequest* request;
  Bitmap picture;
  std::string shown;
};

// A dialog template in memory: the child dialog with the stc32 placeholder only; the hook
// creates the preview's controls in pixels once the child exists.
std::vector<WORD> PreviewTemplate() {
  std::vector<WORD> t;
  auto put32 = [&t](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto align = [&t] {
    if (t.size() % 2 != 0) t.push_back(0);
  };
  put32(DS_3DLOOK | DS_CONTROL | WS_CHILD | WS_CLIPSIBLINGS | DS_SETFONT);
  put32(0);           // extended style
  t.push_back(1);     // one control
  t.insert(t.end(), {0, 0, 10, 10});  // x, y, cx, cy in dialog units; sized by the hook
  t.push_back(0);     // no menu
  t.push_back(0);     // the standard class
  t.push_back(0);     // no title
  t.push_back(8);     // point size
  for (wchar_t ch : std::wstring_view(L"MS Shell Dlg")) t.push_back(ch);
  t.push_back(0);
  align();
  put32(WS_CHILD);    // stc32
  put32(0);
  t.insert(t.end(), {0, 0, 10, 10});
  t.push_back(kStandardControls);
  t.push_back(0xFFFF);
  t.push_back(0x0082);  // static
  t.push_back(0);       // no text
  t.push_back(0);       // no creation data
  return t;
}

void LayOutPreview(HWND child, PreviewState& state) {
  // The child dialog grows to the right of the system's controls by the preview's width.
  HWND standard = GetDlgItem(child, kStandardControls);
  RECT area{};
  if (standard != nullptr) {
    GetWindowRect(standard, &area);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&area), 2);
  }
  const int boxW = state.request->previewWidth + 8, boxH = state.request->previewHeight + 8;
  const int left = area.right + 8, top = std::max<int>(area.top + 6, 6);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(child), WM_GETFONT, 0, 0));
  HWND label = CreateWindowExW(0, L"STATIC", L"Preview", WS_CHILD | WS_VISIBLE, left, top, boxW, 16, child,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPreviewLabel)), nullptr, nullptr);
  HWND box = CreateWindowExW(WS_EX_STATICEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, left, top + 18,
                             boxW, boxH, child, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPreviewControl)), nullptr,
                             nullptr);
  if (font != nullptr && label != nullptr) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  (void)box;
  // Only wider: the system's controls are taller than the preview, and a taller child would
  // add its height below them.
  RECT own{};
  GetClientRect(child, &own);
  const int width = std::max<int>(own.right, left + boxW + 8);
  SetWindowPos(child, nullptr, 0, 0, width, own.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SelectPreview(HWND child, PreviewState& state) {
  std::vector<wchar_t> buffer(32768);
  const LRESULT n = SendMessageW(GetParent(child), CDM_GETFILEPATH, static_cast<WPARAM>(buffer.size()),
                                 reinterpret_cast<LPARAM>(buffer.data()));
  const std::string path = n > 0 ? Narrow(buffer.data()) : std::string();
  if (path == state.shown) return;
  state.shown = path;
  std::fill(state.picture.pixels.begin(), state.picture.pixels.end(), 0xFFFFFFFFu);
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) {
    state.request->preview(path, state.picture);
  }
  InvalidateRect(GetDlgItem(child, kPreviewControl), nullptr, FALSE);
}

// The hook of the file dialogs: centres the dialog over its owner, and for an open dialog with
// a preview lays the preview out, follows the selection and paints the picture.
UINT_PTR CALLBACK FileHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  auto* state = reinterpret_cast<PreviewState*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
      state = reinterpret_cast<PreviewState*>(request->lCustData);
      SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      if (state != nullptr) LayOutPreview(child, *state);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
      if (notice->hdr.code == CDN_INITDONE) {
        // The system has put its own controls in and moved the preview's beside them; the
        // picture goes right under its label again.
        HWND label = GetDlgItem(child, kPreviewLabel), box = GetDlgItem(child, kPreviewControl);
        RECT r{};
        if (label != nullptr && box != nullptr && GetWindowRect(label, &r)) {
          MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
          SetWindowPos(box, nullptr, r.left, r.bottom + 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CentreOverOwner(GetParent(child));
      }
      if (notice->hdr.code == CDN_SELCHANGE && state != nullptr) SelectPreview(child, *state);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (state == nullptr || item->CtlID != kPreviewControl) return 0;
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      ShowBitmap(item->hDC, state->picture, item->rcItem.left + 3, item->rcItem.top + 3);
      return TRUE;
    }
    default:
      return 0;
  }
}

class Desktop final : public Backend {
 public:
  int RunDialog(const DialogSpec& spec, DialogHandler& handler) override {
    HWND owner = OwnerForModal();
    auto window = std::make_unique<DesktopWindow>(spec, handler, owner);
    if (window->Handle() == nullptr) return -1;
    modal_.push_back(window.get());
    window->Open();
    if (owner != nullptr && window->core.IsOpen()) EnableWindow(owner, FALSE);
    while (window->core.IsOpen()) {
      Pump();
      Reap();
    }
    window->Hide();
    modal_.pop_back();
    const int result = window->core.Result();
    handler.OnEnd(window->core, result);
    return result;
  }

  Dialog* OpenModeless(const DialogSpec& spec, DialogHandler& handler) override {
    // A modeless box has no owner: the dialog it comes from stays usable while it is open.
    auto window = std::make_unique<DesktopWindow>(spec, handler, nullptr);
    if (window->Handle() == nullptr) return nullptr;
    modeless_.push_back(std::move(window));
    DesktopWindow& shown = *modeless_.back();
    shown.Open();
    return &shown.core;
  }

  void CloseModeless(Dialog* dialog) override {
    for (auto& w : modeless_) {
      if (&w->core == dialog) w->core.ForceEnd(0);
    }
    Reap();
  }

  bool ChooseColour(Colour& colour, std::array<Colour, 16>& custom, std::string_view prompt) override {
    std::array<COLORREF, 16> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = RGB(custom[i].r, custom[i].g, custom[i].b);
    const std::wstring title = Wide(prompt);
    CHOOSECOLORW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = TopDialog();
    request.rgbResult = RGB(colour.r, colour.g, colour.b);
    request.lpCustColors = table.data();
    request.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    request.lpfnHook = ColourHook;
    request.lCustData = reinterpret_cast<LPARAM>(&title);
    const bool taken = ChooseColorW(&request) != 0;
    // The custom colours the user added are kept even when the box is cancelled, as the system keeps them.
    for (size_t i = 0; i < table.size(); ++i) {
      custom[i] = {GetRValue(table[i]), GetGValue(table[i]), GetBValue(table[i]), 255};
    }
    if (taken) colour = {GetRValue(request.rgbResult), GetGValue(request.rgbResult), GetBValue(request.rgbResult), 255};
    return taken;
  }

  std::optional<std::string> ChooseFile(const FileRequest& request) override {
    // "Description\0pattern\0...\0\0"
    std::wstring filter;
    for (const FileFilter& f : request.filters) {
      filter += Wide(f.description);
      filter.push_back(L'\0');
      filter += Wide(f.pattern);
      filter.push_back(L'\0');
    }
    if (filter.empty()) filter.append(L"All files (*.*)", 16).append(L"*.*", 4);  // each with its terminator
    filter.push_back(L'\0');
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring suggested = SystemPath(request.fileName);
    std::copy_n(suggested.begin(), std::min(suggested.size(), file.size() - 1), file.begin());
    const std::wstring folder = SystemPath(request.folder);
    const std::wstring title = Wide(request.title);

    const bool withPreview = !request.save && request.preview && request.previewWidth > 0 && request.previewHeight > 0;
    PreviewState preview{&request, {}, {}};
    std::vector<WORD> layout;
    if (withPreview) {
      preview.picture = {request.previewWidth, request.previewHeight,
                         std::vector<uint32_t>(static_cast<size_t>(request.previewWidth) * static_cast<size_t>(request.previewHeight), 0xFFFFFFFFu)};
      layout = PreviewTemplate();
    }

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = TopDialog();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                   (request.save ? 0 : OFN_FILEMUSTEXIST);
    dialog.lpfnHook = FileHook;
    if (withPreview) {
      dialog.Flags |= OFN_ENABLETEMPLATEHANDLE | OFN_ENABLESIZING;
      dialog.hInstance = reinterpret_cast<HINSTANCE>(layout.data());
      dialog.lCustData = reinterpret_cast<LPARAM>(&preview);
    }
    const BOOL confirmed = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!confirmed) return std::nullopt;
    std::string path = Narrow(file.data());
    if (request.save) {
      // The default extension is added as on every system ("v1.2" gets it too), and the
      // question about replacing is asked for the name that will be written.
      path = WithDefaultExtension(path, request.defaultExtension);
      std::error_code ec;
      if (request.confirmReplace && std::filesystem::exists(std::filesystem::u8path(path), ec)) {
        const std::wstring question = Wide(path + " already exists.\nDo you want to replace it?");
        if (MessageBoxW(TopDialog(), question.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) {
          return std::nullopt;
        }
      }
    }
    return path;
  }

  bool ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override {
    const std::wstring message = Wide(text), title = Wide(caption);
    UINT type = MB_OK | MB_ICONINFORMATION;
    if (kind == MessageKind::Warning) type = MB_OK | MB_ICONWARNING;
    if (kind == MessageKind::Question) type = MB_YESNO | MB_ICONQUESTION;
    const int answer = MessageBoxW(TopDialog(), message.c_str(), title.c_str(), type);
    return answer == IDOK || answer == IDYES;
  }

  // The host's window, when the host named it.
  void SetOwner(HWND owner) { owner_ = owner; }

 private:
  // A modal dialog is owned by the dialog it opens from, or by the host's window: the one the
  // host named, else the window active on this thread when it opens (the host calls the
  // filter from its window's thread).
  HWND OwnerForModal() const {
    if (!modal_.empty()) return modal_.back()->Handle();
    if (owner_ != nullptr && IsWindow(owner_)) return owner_;
    HWND active = GetActiveWindow();
    for (const auto& w : modeless_) {
      if (w->Handle() == active) return nullptr;  // a modeless box is nobody's owner
    }
    return active;
  }
  // The window the standard boxes belong to: the innermost open dialog, else the host's window.
  HWND TopDialog() const {
    if (!modal_.empty()) return modal_.back()->Handle();
    return owner_ != nullptr && IsWindow(owner_) ? owner_ : GetActiveWindow();
  }

  // Dispatches the messages that are waiting, or waits for one for at most kLongestWaitMs.
  static void Pump() {
    MsgWaitForMultipleObjectsEx(0, nullptr, kLongestWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Closed modeless dialogs go once no call into them is running.
  void Reap() {
    for (size_t i = 0; i < modeless_.size();) {
      DesktopWindow& w = *modeless_[i];
      if (w.core.IsOpen() || w.core.Busy()) {
        ++i;
        continue;
      }
      std::unique_ptr<DesktopWindow> owned = std::move(modeless_[i]);
      modeless_.erase(modeless_.begin() + static_cast<ptrdiff_t>(i));
      owned->Hide();
      owned->core.Handler().OnEnd(owned->core, owned->core.Result());
    }
  }

  HWND owner_ = nullptr;
  std::vector<DesktopWindow*> modal_;  // innermost last
  std::vector<std::unique_ptr<DesktopWindow>> modeless_;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

}  // namespace

bool DisplayAvailable() {
  static const bool available = RegisterWindowClass() && GetSystemMetrics(SM_CXSCREEN) > 0;
  return available;
}

Backend* DesktopBackend() {
  if (!DisplayAvailable()) return nullptr;
  TheDesktop().SetOwner(nullptr);
  return &TheDesktop();
}

Backend* DesktopBackendOwnedBy(intptr_t window) {
  HWND owner = reinterpret_cast<HWND>(window);
  if (!DisplayAvailable() || (owner != nullptr && !IsWindow(owner))) return nullptr;
  TheDesktop().SetOwner(owner);
  return &TheDesktop();
}

}  // namespace vx::ui
