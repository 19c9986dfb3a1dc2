#pragma once

// Helpers for the catalogue tests: reading pages and pictures back, and reducing a page to
// the sequence of its rows and cells.

#include <cstdint>
#include <string>
#include <vector>

#include "params/thumbnail.h"

namespace vx::testing {

std::string ReadText(const std::string& path);

// The page with every picture cell replaced by "P", every empty cell by "E" and every
// spacer cell by "S", from the table's start on: "<tr>PPPPP</tr>\r\n<tr>SSSSS</tr>...".
std::string PageShape(const std::string& page);

// Undoes the "%xx" escapes of a picture's src attribute.
std::string UrlDecode(const std::string& text);

// Whether a text is valid UTF-8.
bool IsUtf8(const std::string& text);

// The decoded size of a JPEG file, {0, 0} when it does not decode.
struct Decoded {
  int width = 0, height = 0;
  uint8_t red = 0, green = 0, blue = 0;  // the centre pixel
};
Decoded DecodeJpegFile(const std::string& path);

// A prepared state thumbnail filled with one colour (0..1 each).
void FillThumbnail(StateThumbnail& thumbnail, float red, float green, float blue);

}  // namespace vx::testing
