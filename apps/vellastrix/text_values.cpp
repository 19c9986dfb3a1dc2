// The number and colour texts of the command line and of --set values.

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "command_line.h"

namespace vx::app {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseInt32(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 12) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  if (errno != 0 || *end != '\0' || end == begin || text[0] == ' ' || text[0] == '+') return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseHexColour(const std::string& text, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (text.size() != 7 || text[0] != '#') return false;
  int d[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = HexDigit(text[static_cast<size_t>(i) + 1]);
    if (d[i] < 0) return false;
  }
  red = static_cast<uint8_t>(d[0] * 16 + d[1]);
  green = static_cast<uint8_t>(d[2] * 16 + d[3]);
  blue = static_cast<uint8_t>(d[4] * 16 + d[5]);
  return true;
}

}  // namespace vx::app
