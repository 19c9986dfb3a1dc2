#pragma once

// The Windows form of the platform layer takes and gives UTF-8 paths and texts; the system's
// wide calls take UTF-16. These convert between the two.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace vx::os::win32 {

// UTF-16 of a UTF-8 text; empty for an empty text or one that is not valid UTF-8 (so that a
// mangled path names no file at all rather than another one).
inline std::wstring Wide(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), n);
  wide.pop_back();  // the terminator
  return wide;
}
inline std::wstring Wide(const std::string& text) { return Wide(text.c_str()); }

// UTF-8 of a UTF-16 text.
inline std::string Narrow(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
  narrow.pop_back();
  return narrow;
}

}  // namespace vx::os::win32
