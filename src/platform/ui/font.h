// Text for the software canvas: Liberation Sans rendered with FreeType into grey coverage
// masks, one glyph cache per face and pixel size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace vx::ui {

struct Glyph {
  int left = 0;     // from the pen position to the mask's first column
  int top = 0;      // from the baseline up to the mask's first row
  int width = 0;
  int height = 0;
  int advance64 = 0;  // pen advance in 1/64 pixel
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

struct FontMetrics {
  int ascent = 0;   // baseline below the line's top
  int height = 0;   // line height
};

// The glyph of a code point (a space-like empty glyph when the font has none or is missing).
const Glyph& GlyphFor(Font font, char32_t codePoint);
FontMetrics MetricsOf(Font font);

// Splits UTF-8 into code points; a byte that does not start a valid sequence stands for itself
// (Latin-1), so settings names from older files still show.
std::vector<char32_t> CodePoints(std::string_view text);
// Byte offsets of every code point's start, plus the text's size at the end.
std::vector<size_t> CodePointStarts(std::string_view text);

}  // namespace vx::ui
