/*
 * Software drawing into a 32-bit bitmap: fills, frames, picture copies and text. Each primitive
 * cuts its box to clip_ before touching pixels and then mixes them with Over, so the inner loops
 * need no bounds checks of their own. SetClip and ResetClip keep clip_ within the bitmap, and that
 * is what keeps row and column indexes in range. Text takes glyph masks and advances from the font
 * code and goes through the same clipping and mixing.
 */
#include <algorithm>

#include "platform/ui/font.h"
#include "platform/ui/ui.h"

namespace vx::ui {

namespace {

Box Intersect(Box a, Box b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  // Boxes that do not overlap collapse to zero width or height, so the pixel loops over the result
  // run no steps.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

uint32_t Pack(Colour c) {
  return (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
}

// Lays source over destination with the given opacity (0..255).
uint32_t Over(uint32_t dst, uint32_t src, uint32_t alpha) {
  if (alpha >= 255) return src | 0xFF000000u;
  if (alpha == 0) return dst;
  const uint32_t keep = 255 - alpha;
  auto channel = [&](int shift) {
    const uint32_t s = (src >> shift) & 0xFF;
    const uint32_t d = (dst >> shift) & 0xFF;
    // Adding 127 before the division rounds to the nearest value: white over black at alpha 128
    // gives (255 * 128 + 127) / 255 = 128.
    return ((s * alpha + d * keep + 127) / 255) << shift;
  };
  const uint32_t da = dst >> 24;
  const uint32_t outAlpha = alpha + (da * keep + 127) / 255;
  return (outAlpha << 24) | channel(16) | channel(8) | channel(0);
}

}  // namespace

Canvas::Canvas(Bitmap& target) : target_(target) { ResetClip(); }

void Canvas::SetClip(Box clip) { clip_ = Intersect(clip, {0, 0, target_.width, target_.height}); }

void Canvas::ResetClip() { clip_ = {0, 0, target_.width, target_.height}; }

void Canvas::Fill(Box box, Colour colour) {
  const Box r = Intersect(box, clip_);
  const uint32_t packed = Pack(colour);
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = target_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target_.width);
    for (int x = r.left; x < r.right; ++x) row[x] = Over(row[x], packed, colour.a);
  }
}

void Canvas::Frame(Box box, Colour colour) {
  if (box.Width() <= 0 || box.Height() <= 0) return;
  Fill({box.left, box.top, box.right, box.top + 1}, colour);
  Fill({box.left, box.bottom - 1, box.right, box.bottom}, colour);
  // The sides leave out the rows the top and bottom lines have painted; otherwise a translucent
  // colour would be mixed twice in the corners.
  Fill({box.left, box.top + 1, box.left + 1, box.bottom - 1}, colour);
  Fill({box.right - 1, box.top + 1, box.right, box.bottom - 1}, colour);
}

void Canvas::Pixel(int x, int y, Colour colour) { Fill({x, y, x + 1, y + 1}, colour); }

void Canvas::Draw(const Bitmap& bitmap, int x, int y) {
  Draw(bitmap, {0, 0, bitmap.width, bitmap.height}, x, y);
}

void Canvas::Draw(const Bitmap& bitmap, Box source, int x, int y) {
  source = Intersect(source, {0, 0, bitmap.width, bitmap.height});
  const Box dest = Intersect({x, y, x + source.Width(), y + source.Height()}, clip_);
  for (int dy = dest.top; dy < dest.bottom; ++dy) {
    // Counting from y, not from dest.top, keeps the picture in place when its top is clipped: with
    // y = -5 the first visible row 0 reads source row 5.
    const int sy = source.top + (dy - y);
    const uint32_t* from = bitmap.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(bitmap.width);
    uint32_t* to = target_.pixels.data() + static_cast<size_t>(dy) * static_cast<size_t>(target_.width);
    for (int dx = dest.left; dx < dest.right; ++dx) {
      const uint32_t pixel = from[source.left + (dx - x)];
      to[dx] = Over(to[dx], pixel, pixel >> 24);
    }
  }
}

int Canvas::TextWidth(std::string_view text, Font font) {
  int pen = 0;
  for (char32_t cp : CodePoints(text)) pen += GlyphFor(font, cp).advance64;
  // Advances are in 1/64 pixel and are rounded once, at the end. Three advances of 100 make 300,
  // or 5 pixels; rounding each one first would give 6.
  return (pen + 32) >> 6;
}

int Canvas::TextHeight(Font font) { return MetricsOf(font).height; }

void Canvas::Text(Box box, std::string_view text, Font font, Colour colour, Align align) {
  int x = box.left;
  if (align != Align::Left) {
    // Negative when the text is wider than the box, which moves the start left of it. The box
    // places the text but does not cut it; clip_ does that.
    const int slack = box.Width() - TextWidth(text, font);
    x += align == Align::Right ? slack : slack / 2;
  }
  const int baseline = box.top + MetricsOf(font).ascent;
  const uint32_t packed = Pack(colour);
  int pen = x * 64;
  for (char32_t cp : CodePoints(text)) {
    const Glyph& glyph = GlyphFor(font, cp);
    const int gx = ((pen + 32) >> 6) + glyph.left;
    const int gy = baseline - glyph.top;
    const Box r = Intersect({gx, gy, gx + glyph.width, gy + glyph.height}, clip_);
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = target_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target_.width);
      const uint8_t* cover = glyph.coverage.data() + static_cast<size_t>((y - gy) * glyph.width);
      for (int px = r.left; px < r.right; ++px) {
        // The glyph's coverage is scaled by the colour's own alpha, so half coverage (128) of a
        // half-transparent colour (128) is mixed at 64.
        const uint32_t alpha = (uint32_t{cover[px - gx]} * colour.a + 127) / 255;
        row[px] = Over(row[px], packed, alpha);
      }
    }
    pen += glyph.advance64;
  }
}

}  // namespace vx::ui
