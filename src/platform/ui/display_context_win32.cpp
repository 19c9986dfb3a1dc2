// The preview's displayPixels context on Windows: a memory device context over a 32-bit top-down
// DIB section the size of the canvas, which editors draw into with GDI. The DIB starts with the
// canvas's pixels inside its clip (the DC's clip region); when the context ends, those pixels go
// back into the canvas, opaque. A DIB pixel is a little-endian 0x00RRGGBB word, as the canvas's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "platform/ui/ui.h"

namespace vx::ui {

struct DisplayContext::Parts {
  Canvas* canvas = nullptr;
  Box clip;
  HDC dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
};

namespace {

// Copies the rows of the clip from one bitmap of the canvas's size to another.
void CopyClip(const uint32_t* from, uint32_t* to, int width, Box clip, uint32_t setBits) {
  for (int y = clip.top; y < clip.bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * width + clip.left;
    for (int x = 0; x < clip.Width(); ++x) to[at + x] = from[at + x] | setBits;
  }
}

}  // namespace

DisplayContext::DisplayContext(Canvas& canvas) : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  const Bitmap& target = canvas.Target();
  p.clip = canvas.Clip();
  if (target.width <= 0 || target.height <= 0 || p.clip.Width() <= 0 || p.clip.Height() <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = target.width;
  info.bmiHeader.biHeight = -target.height;  // negative: top-down, row 0 first as in the canvas
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  p.dc = CreateCompatibleDC(nullptr);
  if (p.dc == nullptr) return;
  void* bits = nullptr;
  p.dib = CreateDIBSection(p.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (p.dib == nullptr || bits == nullptr) {
    if (p.dib != nullptr) DeleteObject(p.dib);
    DeleteDC(p.dc);
    p = Parts{};
    return;
  }
  p.previous = SelectObject(p.dc, p.dib);
  IntersectClipRect(p.dc, p.clip.left, p.clip.top, p.clip.right, p.clip.bottom);
  p.bits = static_cast<uint32_t*>(bits);
  p.canvas = &canvas;
  CopyClip(target.pixels.data(), p.bits, target.width, p.clip, 0);
}

DisplayContext::~DisplayContext() {
  Parts& p = *parts_;
  if (p.dc == nullptr) return;
  GdiFlush();  // the host's drawing is in the DIB before its pixels are read
  Bitmap& target = p.canvas->Target();
  CopyClip(p.bits, target.pixels.data(), target.width, p.clip, 0xFF000000u);
  SelectObject(p.dc, p.previous);
  DeleteObject(p.dib);
  DeleteDC(p.dc);
}

void* DisplayContext::Get() const { return parts_->dc; }

}  // namespace vx::ui
