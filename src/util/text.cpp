#include "util/text.h"

#include <cstring>

namespace vx {

namespace {

// The length of the UTF-8 sequence at text[i] and its code point; 0 when it is not one
// (a stray or truncated byte, an overlong form, a surrogate, beyond U+10FFFF).
int Utf8Sequence(std::string_view text, size_t i, uint32_t* code) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  const int length = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i + k) & 0x3F);
  }
  constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code = value;
  return length;
}

}  // namespace

std::vector<uint32_t> CharacterCodes(std::string_view text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    const int length = Utf8Sequence(text, i, &code);
    if (length == 0) {
      codes.clear();
      for (const char c : text) codes.push_back(static_cast<uint8_t>(c));
      return codes;
    }
    codes.push_back(code);
    i += length;
  }
  return codes;
}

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

std::string Utf8Character(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string SafeFileName(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  for (uint32_t code : CharacterCodes(name)) {
    if (code < 32) {
      code = ' ';
    } else if (code > 127) {
      code = (code & 127) + 32;
      if (code == '.') code = '_';
    }
    // Applied after the high-character mapping too, which can itself produce a separator.
    if (code == '\\' || code == '/' || code == ':') code = '_';
    result += Utf8Character(code);
  }
  return result;
}

}  // namespace vx
