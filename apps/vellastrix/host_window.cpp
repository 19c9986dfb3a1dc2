#include "host_window.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ui/ui.h"
#include "scripting.h"

namespace vx::app {

namespace {

constexpr OSErr kParamErr = -50;

// The picker's prompt: a length byte, then the characters.
std::string PromptText(const Str255* prompt) {
  if (prompt == nullptr) return {};
  const unsigned char* text = *prompt;
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

void DialogWindow::UseScript(std::string script, std::string scriptName) {
  script_ = std::move(script);
  scriptName_ = std::move(scriptName);
  window_ = HostWindow{};
  window_.kind = hostWindowHeadless;
  window_.script = script_.c_str();
  window_.scriptName = scriptName_.c_str();
  window_.error = error_;
  window_.errorCapacity = sizeof error_;
  error_[0] = '\0';
}

void DialogWindow::UseDesktop() {
  window_ = HostWindow{};
  window_.kind = hostWindowDesktop;
}

std::string ReadScript(const std::string& path, std::string& text) {
  if (std::string why = ReadSmallFile(path, "dialog script", text); !why.empty()) return why;
  if (text.find('\0') != std::string::npos) return "the dialog script is not text";
  return {};
}

bool DisplayAvailable() { return ui::DesktopAvailable(); }

namespace {

// The planes of a pixel map displayPixels can draw, 0 when it cannot.
int PixelMapPlanes(const PSPixelMap* source) {
  if (source == nullptr || source->baseAddr == nullptr || source->version < 1) return 0;
  if (source->imageMode == plugInModeGrayScale) return 1;
  if (source->imageMode == plugInModeRGBColor) return 3;
  return 0;
}

// The pixel map's pixel at (row r, column c) in its own coordinates, as an opaque 0xAARRGGBB word.
uint32_t PixelWord(const PSPixelMap& source, int planes, int32_t r, int32_t c) {
  const VRect& b = source.bounds;
  const auto* base = static_cast<const uint8_t*>(source.baseAddr);
  const uint8_t* p = base + int64_t{r - b.top} * source.rowBytes + int64_t{c - b.left} * source.colBytes;
  const uint32_t red = p[0];
  const uint32_t green = planes == 3 ? p[source.planeBytes] : red;
  const uint32_t blue = planes == 3 ? p[2 * int64_t{source.planeBytes}] : red;
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

}  // namespace

#if defined(_WIN32)
// The device context the dialog hands over: the part is converted to a 32-bit top-down DIB, only
// where it meets the DC's clip box, and drawn with SetDIBitsToDevice.
OSErr DrawPixelMap(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                   void* platformContext) {
  HDC dc = static_cast<HDC>(platformContext);
  const int planes = PixelMapPlanes(source);
  if (srcRect == nullptr || dc == nullptr || planes == 0) return kParamErr;
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR) return kParamErr;
  const VRect& b = source->bounds;
  // The part inside the map's bounds, then inside the clip box at its destination.
  int64_t top = std::max(srcRect->top, b.top), bottom = std::min(srcRect->bottom, b.bottom);
  int64_t left = std::max(srcRect->left, b.left), right = std::min(srcRect->right, b.right);
  const int64_t rowShift = int64_t{dstRow} - srcRect->top, colShift = int64_t{dstCol} - srcRect->left;
  top = std::max<int64_t>(top, clip.top - rowShift);
  bottom = std::min<int64_t>(bottom, clip.bottom - rowShift);
  left = std::max<int64_t>(left, clip.left - colShift);
  right = std::min<int64_t>(right, clip.right - colShift);
  if (top >= bottom || left >= right) return noErr;
  const int32_t width = static_cast<int32_t>(right - left), height = static_cast<int32_t>(bottom - top);
  std::vector<uint32_t> words(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      words[static_cast<size_t>(y) * width + x] =
          PixelWord(*source, planes, static_cast<int32_t>(top) + y, static_cast<int32_t>(left) + x);
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int drawn = SetDIBitsToDevice(dc, static_cast<int>(left + colShift), static_cast<int>(top + rowShift),
                                      static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                      static_cast<UINT>(height), words.data(), &info, DIB_RGB_COLORS);
  if (drawn == 0) return kParamErr;
  return noErr;
}
#else
OSErr DrawPixelMap(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                   void* platformContext) {
  auto* surface = static_cast<DisplaySurface*>(platformContext);
  const int planes = PixelMapPlanes(source);
  if (srcRect == nullptr || surface == nullptr || surface->pixels == nullptr || planes == 0) {
    return kParamErr;
  }
  const VRect& b = source->bounds;
  const int32_t top = std::max(srcRect->top, b.top), bottom = std::min(srcRect->bottom, b.bottom);
  const int32_t left = std::max(srcRect->left, b.left), right = std::min(srcRect->right, b.right);
  const int32_t clipTop = std::max(surface->clip.top, 0), clipBottom = std::min(surface->clip.bottom, surface->height);
  const int32_t clipLeft = std::max(surface->clip.left, 0), clipRight = std::min(surface->clip.right, surface->width);
  for (int32_t r = top; r < bottom; ++r) {
    const int64_t y = int64_t{dstRow} + (r - srcRect->top);
    if (y < clipTop || y >= clipBottom) continue;
    uint32_t* row = surface->pixels + y * surface->rowPixels;
    for (int32_t c = left; c < right; ++c) {
      const int64_t x = int64_t{dstCol} + (c - srcRect->left);
      if (x < clipLeft || x >= clipRight) continue;
      row[x] = PixelWord(*source, planes, r, c);
    }
  }
  return noErr;
}
#endif

OSErr PickColour(HostWindow* window, ColorServicesInfo* info) {
  if (info == nullptr || info->selector != plugIncolorServicesChooseColor) return kParamErr;
  uint8_t rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp<int>(info->colorComponents[i], 0, 255));
  bool chosen = false;
  if (window != nullptr && window->kind == hostWindowHeadless) {
    chosen = window->headlessColour != nullptr && window->headlessColour(window, rgb) != 0;
  } else if (window != nullptr && window->kind == hostWindowDesktop) {
    // The host's own picker, with its own custom colours for the life of the program.
    static std::array<ui::Colour, 16> custom = [] {
      std::array<ui::Colour, 16> white;
      white.fill({255, 255, 255, 255});
      return white;
    }();
    static HostWindow desktop{hostWindowDesktop, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
    ui::SetHostWindow(&desktop);
    ui::Colour colour{rgb[0], rgb[1], rgb[2], 255};
    chosen = ui::ChooseColour(colour, custom, PromptText(info->selectorParameter.pickerPrompt));
    rgb[0] = colour.r;
    rgb[1] = colour.g;
    rgb[2] = colour.b;
  }
  if (!chosen) return userCanceledErr;
  for (int i = 0; i < 3; ++i) info->colorComponents[i] = rgb[i];
  return noErr;
}

}  // namespace vx::app
