#pragma once

// Text routines. Texts are zero-terminated 8-bit strings; names are read as UTF-8 where they
// are valid UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// The characters of a text. Names on this system are UTF-8: a text that is valid UTF-8 gives
// its code points (so "\xc3\xa9" is the one character 233), any other text its bytes.
std::vector<uint32_t> CharacterCodes(std::string_view text);
// A code point as UTF-8.
std::string Utf8Character(uint32_t code);
// A name that is safe as a file name, made from its characters (CharacterCodes): characters
// below 32 become ' ', characters above 127 become (code AND 127) + 32 (with '_' for a result
// of '.'), and '\', '/' and ':' become '_'. The result is written as UTF-8, so it is valid
// UTF-8 whatever the name was.
std::string SafeFileName(std::string_view name);

}  // namespace vx
