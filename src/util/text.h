#pragma once

// Single-byte text routines. Texts are zero-terminated 8-bit strings.

#include <string>
#include <string_view>

namespace vx {

// The number of characters before the terminator, at most 32767; 0 for no text.
int TextLength(const char* text);
// Maps 'A'..'Z' to 'a'..'z'; every other byte is unchanged.
char LowerCase(char c);
std::string LowerCase(std::string_view text);
// The first position of needle in text (comparing through LowerCase when ignoreCase); -1 when
// either is empty or the needle is longer than the text.
int FindText(std::string_view needle, std::string_view text, bool ignoreCase);
// Turns a zero-terminated text in place into a length byte followed by its characters. The
// buffer must hold 256 bytes; texts longer than 255 characters are cut to 255.
void ToPascal(char* text);
// The reverse: a length byte and characters become a zero-terminated text, in place.
void FromPascal(char* text);
// A name that is safe as a file name: characters below 32 become ' ', characters above 127
// become (code AND 127) + 32 (with '_' for a result of '.'), and '\', '/' and ':' become '_'.
std::string SafeFileName(std::string_view name);

}  // namespace vx
