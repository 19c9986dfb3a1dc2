#include "platform/ui/look.h"

#include <algorithm>

namespace vx::ui {

Box Bevel(Canvas& canvas, Box box, Colour topLeft, Colour bottomRight) {
  if (box.Width() <= 0 || box.Height() <= 0) return box;
  canvas.Fill({box.left, box.top, box.right - 1, box.top + 1}, topLeft);
  canvas.Fill({box.left, box.top + 1, box.left + 1, box.bottom - 1}, topLeft);
  canvas.Fill({box.left, box.bottom - 1, box.right, box.bottom}, bottomRight);
  canvas.Fill({box.right - 1, box.top, box.right, box.bottom - 1}, bottomRight);
  return {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
}

Box PaintButtonFace(Canvas& canvas, Box box, bool pressed, bool defaultFrame) {
  Box inner = box;
  if (defaultFrame) {
    canvas.Frame(inner, kBlack);
    inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  }
  if (pressed) {
    inner = Bevel(canvas, inner, kShadow, kShadow);
    canvas.Fill(inner, kFace);
    return {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  }
  inner = Bevel(canvas, inner, kLight, kBlack);
  inner = Bevel(canvas, inner, kWhite, kShadow);
  canvas.Fill(inner, kFace);
  return inner;
}

Box Sunken(Canvas& canvas, Box box) {
  Box inner = Bevel(canvas, box, kShadow, kWhite);
  return Bevel(canvas, inner, kDarkShadow, kFace);
}

void PaintLabel(Canvas& canvas, Box line, std::string_view text, bool enabled, Align align) {
  if (enabled) {
    canvas.Text(line, text, Font::Dialog, kBlack, align);
    return;
  }
  canvas.Text({line.left + 1, line.top + 1, line.right + 1, line.bottom + 1}, text, Font::Dialog, kWhite, align);
  canvas.Text(line, text, Font::Dialog, kGreyText, align);
}

void DottedFrame(Canvas& canvas, Box box, Colour colour) {
  if (box.Width() <= 1 || box.Height() <= 1) return;
  for (int x = box.left; x < box.right; x += 2) {
    canvas.Pixel(x, box.top, colour);
    canvas.Pixel(x, box.bottom - 1, colour);
  }
  for (int y = box.top; y < box.bottom; y += 2) {
    canvas.Pixel(box.left, y, colour);
    canvas.Pixel(box.right - 1, y, colour);
  }
}

void DropArrow(Canvas& canvas, Box area, int shift, Colour colour, bool up) {
  const int width = std::min(7, area.Width() - 2 + ((area.Width() & 1) ? 0 : 1));
  const int rows = (width + 1) / 2;
  const int left = (area.left + area.right - width) / 2 + shift;
  const int top = (area.top + area.bottom - rows) / 2 + shift;
  for (int r = 0; r < rows; ++r) {
    const int inset = up ? rows - 1 - r : r;
    canvas.Fill({left + inset, top + r, left + width - inset, top + r + 1}, colour);
  }
}

void ScrollTrack(Canvas& canvas, Box box) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      canvas.Pixel(x, y, ((x + y) & 1) ? kWhite : kFace);
    }
  }
}

Bitmap GreyedOut(const Bitmap& picture) {
  Bitmap out = picture;
  for (uint32_t& p : out.pixels) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const uint32_t grey = (r * 30 + g * 59 + b * 11) / 100;
    const uint32_t faded = (grey * 45 + 222 * 55) / 100;
    const uint32_t alpha = (p >> 24) * 3 / 4;
    p = (alpha << 24) | (faded << 16) | (faded << 8) | faded;
  }
  return out;
}

Box PaintWindowFrame(Canvas& canvas, Box window, std::string_view caption) {
  Box inner = Bevel(canvas, window, kLight, kDarkShadow);
  inner = Bevel(canvas, inner, kWhite, kShadow);
  canvas.Frame(inner, kFace);
  inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  const Box bar{inner.left, inner.top, inner.right, inner.top + kCaptionHeight};
  // A horizontal ramp from the caption's dark blue to a lighter blue.
  const int width = std::max(1, bar.Width());
  for (int x = bar.left; x < bar.right; ++x) {
    const int t = (x - bar.left) * 255 / width;
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * (255 - t) + b * t) / 255); };
    canvas.Fill({x, bar.top, x + 1, bar.bottom},
                {mix(kCaption.r, kCaptionEnd.r), mix(kCaption.g, kCaptionEnd.g), mix(kCaption.b, kCaptionEnd.b)});
  }
  const int textTop = bar.top + (kCaptionHeight - Canvas::TextHeight(Font::Bold)) / 2;
  canvas.Text({bar.left + 5, textTop, bar.right, bar.bottom}, caption, Font::Bold, kWhite);
  return {inner.left, bar.bottom, inner.right, inner.bottom};
}

}  // namespace vx::ui
