#include "util/text.h"

#include <cstring>

namespace vx {

int TextLength(const char* text) {
  if (text == nullptr) return 0;
  int length = 0;
  while (length < 32767 && text[length] != '\0') ++length;
  return length;
}

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerCase(c);
  return result;
}

int FindText(std::string_view needle, std::string_view text, bool ignoreCase) {
  if (needle.empty() || text.empty() || needle.size() > text.size()) return -1;
  for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
    size_t i = 0;
    while (i < needle.size()) {
      const char a = text[start + i];
      const char b = needle[i];
      if (ignoreCase ? LowerCase(a) != LowerCase(b) : a != b) break;
      ++i;
    }
    if (i == needle.size()) return static_cast<int>(start);
  }
  return -1;
}

void ToPascal(char* text) {
  if (text == nullptr) return;
  size_t length = 0;
  while (length < 255 && text[length] != '\0') ++length;
  std::memmove(text + 1, text, length);
  text[0] = static_cast<char>(static_cast<unsigned char>(length));
}

void FromPascal(char* text) {
  if (text == nullptr) return;
  const size_t length = static_cast<unsigned char>(text[0]);
  std::memmove(text, text + 1, length);
  text[length] = '\0';
}

std::string SafeFileName(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    const unsigned code = static_cast<unsigned char>(c);
    if (code < 32) {
      c = ' ';
    } else if (code > 127) {
      c = static_cast<char>((code & 127) + 32);
      if (c == '.') c = '_';
    }
    // Applied after the high-byte mapping too, which can itself produce a separator.
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
  return result;
}

}  // namespace vx
